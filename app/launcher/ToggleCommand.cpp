/*
 * Handles --toggle without loading the toolkit. run() asks the running copy, over the session bus,
 * to toggle dictation, and exits when it answers. With no running copy, it replaces this process
 * with the program, with --toggle removed and the environment mark set. The started copy calls
 * startsRecording() once to read and clear that mark.
 */
#include "ToggleCommand.h"

#include "ApplicationBus.h"
#include "InformationRequests.h"
#include "RunningCopyCall.h"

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
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

// A fresh process image, so that the program starts from a clean state.
[[noreturn]] void startCopy(int argc, char *argv[], const char *program)
{
    // Keeps argv[0] and every other argument except --toggle; the trailing null ends the list for
    // execv.
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], option) != 0)
            arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::setenv(startRecordingVariable, "1", 1);
    ::execv(program, arguments.data());
    // Reached only when execv fails; _Exit ends at once without running exit handlers.
    std::fprintf(stderr, "voxtrel: Voxtrel couldn’t start: %s\n", std::strerror(errno));
    std::_Exit(1);
}
}

void run(int argc, char *argv[], const std::string &applicationId, const char *program)
{
    if (!requested(argc, argv) || InformationRequests::isAsked(argc, argv))
        return;
    namespace bus = platform::ApplicationBus;
    if (platform::runActionInRunningCopy(bus::sessionBusAddress(), applicationId, bus::toggleDictationAction,
                                         bus::activationTokenFromEnvironment()))
        std::exit(0);
    startCopy(argc, argv, program);
}

bool startsRecording()
{
    const bool marked = std::getenv(startRecordingVariable) != nullptr;
    ::unsetenv(startRecordingVariable);
    return marked;
}

}
