#include "SilentBuses.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// The address that makes every bus library give up at once: a transport none of them knows.
constexpr char switchedOff[] = "disabled:";

class Socket
{
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on `fd` until `deadline`; false when the time ran out first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd watched{fd, events, 0};
    for (;;) {
        const int result = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (result > 0)
            return true;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// The socket address of one "unix:" entry of a bus address, if it names one.
bool socketAddress(const QByteArray &entry, sockaddr_un &address, socklen_t &length)
{
    if (!entry.startsWith("unix:"))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    for (const QByteArray &pair : entry.mid(5).split(',')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = pair.left(equals);
        const QByteArray value = QByteArray::fromPercentEncoding(pair.mid(equals + 1));
        const bool abstract = key == "abstract";
        if (key != "path" && !abstract)
            continue;
        const qsizetype offset = abstract ? 1 : 0; // an abstract name begins with a null byte
        if (value.isEmpty() || value.size() + offset >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path + offset, value.constData(), size_t(value.size()));
        length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + value.size() + (abstract ? 0 : 1));
        return true;
    }
    return false;
}

BusAnswer knockAtSocket(const sockaddr_un &address, socklen_t length, const QDeadlineTimer &deadline)
{
    Socket socket;
    if (socket.fd() < 0)
        return BusAnswer::unreachable;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return BusAnswer::unreachable;
        if (!waitFor(socket.fd(), POLLOUT, deadline))
            return BusAnswer::silent;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
            return BusAnswer::unreachable;
    }
    // A client's first words: the credentials byte, then the request to authenticate as this
    // user. Any bus answers at once, with OK or REJECTED.
    const QByteArray uid = QByteArray::number(qulonglong(::getuid())).toHex();
    const QByteArray hello = QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (::send(socket.fd(), hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) != hello.size())
        return BusAnswer::answers; // it hung up: the bus library will find that out at once
    if (!waitFor(socket.fd(), POLLIN, deadline))
        return BusAnswer::silent;
    return BusAnswer::answers;
}

// The session bus the bus library would use: the variable, else the user's runtime folder.
QByteArray sessionBusAddress()
{
    if (const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"); !address.isEmpty())
        return address;
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        return "unix:path=" + QUrl::toPercentEncoding(QString::fromLocal8Bit(runtime + "/bus"), "/");
    return {};
}

QByteArray systemBusAddress()
{
    if (const QByteArray address = qgetenv("DBUS_SYSTEM_BUS_ADDRESS"); !address.isEmpty())
        return address;
    return "unix:path=/var/run/dbus/system_bus_socket";
}

bool switchOffIfSilent(const char *variable, const QByteArray &address, const char *name,
                       std::chrono::milliseconds limit)
{
    if (knockAtBus(address, limit) != BusAnswer::silent)
        return false;
    qputenv(variable, switchedOff);
    std::fprintf(stderr, "voxtrel: the %s bus takes connections but does not answer; starting without it.\n", name);
    return true;
}

}

BusAnswer knockAtBus(const QByteArray &address, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    // The bus library tries the entries in order and takes the first it can connect to.
    for (const QByteArray &entry : address.split(';')) {
        sockaddr_un socket;
        socklen_t length = 0;
        if (!socketAddress(entry.trimmed(), socket, length))
            continue;
        if (const BusAnswer answer = knockAtSocket(socket, length, deadline); answer != BusAnswer::unreachable)
            return answer;
    }
    return BusAnswer::unreachable;
}

bool switchOffSilentBuses(std::chrono::milliseconds limit)
{
    const bool session = switchOffIfSilent("DBUS_SESSION_BUS_ADDRESS", sessionBusAddress(), "session", limit);
    switchOffIfSilent("DBUS_SYSTEM_BUS_ADDRESS", systemBusAddress(), "system", limit);
    return session;
}

}
