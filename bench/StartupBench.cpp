// Time from starting a process to its first window painted: the real voxtrel program, run from
// its own main with its whole start path (single-instance check, tray, key lookup, shortcut
// monitor), against an empty Qt Widgets window that is a program of its own (EmptyWindow), started
// alternately in the same run. Both get the same probe preloaded (FirstPaintProbe), which says
// "painted" on a pipe once the first paint has gone through and ends the process; the runner takes
// the time from just before the start to that line. Needs the display, session bus and keyring of
// bench/startup.sh, which stores a key so the program starts with its main window.
//   StartupBench <voxtrel> <EmptyWindow> <FirstPaintProbe library> [rounds]
#include "BenchFigures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int paintFd = 3;

// Milliseconds from just before the start of `program` to its "painted" line; negative when it
// never painted.
double timeOnePaint(const std::string &program, const std::string &probe)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The read end first: it may be the very number the probe writes to.
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], paintFd);
    std::vector<std::string> variables{"LD_PRELOAD=" + probe, "VOXTREL_FIRST_PAINT_FD=" + std::to_string(paintFd)};
    std::vector<char *> environment;
    for (std::string &variable : variables)
        environment.push_back(variable.data());
    for (char **variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "LD_PRELOAD=", 11) != 0)
            environment.push_back(*variable);
    }
    environment.push_back(nullptr);
    char *arguments[] = {const_cast<char *>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char line[32] = {};
    const ssize_t got = spawned == 0 ? read(pipeFds[0], line, sizeof line - 1) : -1;
    const auto end = std::chrono::steady_clock::now();
    close(pipeFds[0]);
    if (spawned == 0)
        waitpid(child, nullptr, 0);
    if (got <= 0 || std::strncmp(line, "painted", 7) != 0)
        return -1;
    return bench::milliseconds(end - start);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fputs("usage: StartupBench <voxtrel> <EmptyWindow> <FirstPaintProbe library> [rounds]\n", stderr);
        return 2;
    }
    const std::string voxtrel = argv[1], emptyWindow = argv[2], probe = argv[3];
    const int rounds = argc >= 5 ? std::max(1, std::atoi(argv[4])) : 30;
    // Warms the file cache for both.
    if (timeOnePaint(emptyWindow, probe) < 0 || timeOnePaint(voxtrel, probe) < 0) {
        std::fputs("a program did not paint (is the display set, and another voxtrel running?)\n", stderr);
        return 1;
    }
    std::vector<double> empty, main;
    for (int round = 0; round < rounds; ++round) {
        const double e = timeOnePaint(emptyWindow, probe), m = timeOnePaint(voxtrel, probe);
        if (e < 0 || m < 0) {
            std::fputs("a program did not paint\n", stderr);
            return 1;
        }
        empty.push_back(e);
        main.push_back(m);
    }
    const double emptyMedian = bench::median(empty), mainMedian = bench::median(main);
    std::printf("%d rounds, alternating\n", rounds);
    std::printf("empty window painted after    %.1f ms (median)\n", emptyMedian);
    std::printf("voxtrel main window painted   %.1f ms (median)\n", mainMedian);
    std::printf("ratio voxtrel / empty         %.2f (target <= 2)\n", mainMedian / emptyMedian);
    return 0;
}
