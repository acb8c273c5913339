#pragma once

#include <array>
#include <cstring>

// The options that ask for help or the version: answered and ended before anything else runs,
// so that both work in a terminal without a display or a session bus.
namespace InformationRequests {

inline constexpr std::array<const char *, 5> options{"-h", "--help", "--help-all", "-v", "--version"};

inline bool isAsked(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        for (const char *option : options) {
            if (std::strcmp(argv[i], option) == 0)
                return true;
        }
    }
    return false;
}

}
