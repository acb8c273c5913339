#include "PseudoTerminalMaster.h"

#include <QByteArray>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace platform {

namespace {
// Opening the multiplexer hands out a new master, so every master is a link to it; inside a
// container's own devpts instance the link names the instance's node.
bool isMultiplexer(std::string_view target)
{
    return target == "/dev/ptmx" || target == "/dev/pts/ptmx";
}
}

bool holdsPseudoTerminalMaster(qint64 processId)
{
    if (processId <= 0)
        return false;
    const QByteArray folder = "/proc/" + QByteArray::number(processId) + "/fd";
    DIR *descriptors = ::opendir(folder.constData());
    if (!descriptors)
        return false;
    const int folderFd = ::dirfd(descriptors);
    bool found = false;
    while (const dirent *entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[32]; // longer targets cannot be the multiplexer
        const ssize_t length = ::readlinkat(folderFd, entry->d_name, target, sizeof target);
        if (length > 0 && size_t(length) < sizeof target && isMultiplexer({target, size_t(length)})) {
            found = true;
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

}
