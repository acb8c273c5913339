/*
 * run looks for the toggle option among the arguments. When it is there, run first asks a running
 * copy over the session bus and exits on success. Otherwise it re-executes this program without
 * the option and with the start-recording variable set. That new process then reads the variable
 * once through startsRecording, which also removes it.
 */
#include "shell/ToggleCommand.h"

#include "ProgramInstances.h"
#include "SessionBusInstances.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace ToggleCommand {

namespace {
bool requested(int argc, char *argv[])
{
    // Starts at 1 to skip the program name; only a whole argument equal to the option counts.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

bool toggleRunningCopy(int argc, char *argv[], const QString &applicationId)
{
    // Core only: no platform plugin, no display connection.
    QCoreApplication application(argc, argv);
    platform::SessionBusInstances instances(applicationId);
    return instances.runActionInRunningCopy(QString::fromLatin1(platform::ProgramInstances::toggleDictationAction));
}

// A fresh process image, so that the program starts from a clean toolkit state.
[[noreturn]] void startCopy(int argc, char *argv[])
{
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        // Every occurrence of the option is dropped, so the new image never takes the toggle path
        // in run again.
        if (std::strcmp(argv[i], option) != 0)
            arguments.push_back(argv[i]);
    }
    // execv needs the argument array to end with a null pointer.
    arguments.push_back(nullptr);
    ::setenv(startRecordingVariable, "1", 1);
    ::execv("/proc/self/exe", arguments.data());
    // Reached only when execv fails; _Exit ends the process without running exit handlers.
    std::fprintf(stderr, "voxtrel: Voxtrel couldn’t start: %s\n", std::strerror(errno));
    std::_Exit(1);
}
}

void run(int argc, char *argv[], const QString &applicationId)
{
    if (!requested(argc, argv))
        return;
    if (toggleRunningCopy(argc, argv, applicationId))
        std::exit(0);
    startCopy(argc, argv);
}

bool startsRecording()
{
    const bool marked = qEnvironmentVariableIsSet(startRecordingVariable);
    ::unsetenv(startRecordingVariable);
    return marked;
}

}
