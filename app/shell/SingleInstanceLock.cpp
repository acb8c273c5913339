/*
 * Builds the lock from open and flock. open reports one of three outcomes: a failure, the lock
 * acquired, or the lock held by another process. The destructor's close is what releases the lock.
 */
#include "shell/SingleInstanceLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
Error posixError(int code)
{
    return Error::platform(u"POSIX"_s, code, QString::fromLocal8Bit(std::strerror(code)));
}
}

Result<std::unique_ptr<SingleInstanceLock>> SingleInstanceLock::open(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int descriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return posixError(errno);

    // With LOCK_NB the call fails at once with EWOULDBLOCK when another process holds the lock,
    // instead of waiting for it.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
        return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(descriptor, true));
    // errno is saved first because close may overwrite it.
    const int code = errno;
    if (code == EWOULDBLOCK)
        return std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(descriptor, false));
    ::close(descriptor);
    return posixError(code);
}

SingleInstanceLock::~SingleInstanceLock()
{
    ::close(m_descriptor);
}
