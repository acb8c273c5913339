#include "BuildConfig.h"
#include "ToggleCommand.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {
// The program lives beside this command, at the same place relative to it when installed and in
// the build folder.
std::string programPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return VOXTREL_PROGRAM_INSTALLED;
    std::string folder(self, static_cast<size_t>(length));
    folder.erase(folder.rfind('/') + 1);
    return folder + VOXTREL_PROGRAM_FROM_COMMAND;
}
}

// The `voxtrel` command. A desktop's key binding runs `voxtrel --toggle` on the user's hot path,
// and loading the toolkit and its libraries takes most of a start, so this executable links
// libdbus alone: it asks the running copy to toggle, and for anything else becomes the program.
int main(int argc, char *argv[])
{
    const std::string program = programPath();
    ToggleCommand::run(argc, argv, BuildConfig::appId, program.c_str());
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "voxtrel: Voxtrel couldn’t start: %s\n", std::strerror(errno));
    return 1;
}
