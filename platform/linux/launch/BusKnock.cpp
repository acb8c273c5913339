/*
 * Tells a bus that answers apart from one that accepts connections and then stays silent, without
 * using the bus library. knockAtBus splits the address into entries, socketAddress turns each
 * unix: entry into a socket address, and knockAtSocket connects without blocking and sends the
 * opening authentication line. knockAtBus computes a single deadline once and waitFor checks every
 * wait against it, so the limit covers all entries together rather than each one.
 */
#include "BusKnock.h"

#include <dbus/dbus.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Deadline = std::chrono::steady_clock::time_point;

// Owns a non-blocking, close-on-exec Unix stream socket and closes it on destruction; fd is
// negative when socket() failed, and callers must check for that.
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
bool waitFor(int fd, short events, Deadline deadline)
{
    pollfd watched{fd, events, 0};
    for (;;) {
        // The time left is recomputed on every round, so an interrupted poll does not restart the
        // full wait; a deadline that has already passed becomes a zero timeout, meaning one
        // immediate check.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int result = ::poll(&watched, 1, int(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (result > 0)
            return true;
        // A poll error other than EINTR also answers false, and callers treat that like running
        // out of time.
        if (result == 0 || errno != EINTR)
            return false;
    }
}

// The socket address of one "unix:" entry of a bus address, if it names one.
bool socketAddress(std::string_view entry, sockaddr_un &address, socklen_t &length)
{
    constexpr std::string_view unix = "unix:";
    if (!entry.starts_with(unix))
        return false;
    entry.remove_prefix(unix.size());
    address = {};
    address.sun_family = AF_UNIX;
    // Walks the comma-separated key=value pairs and stops at the first path or abstract one; pairs
    // without "=" and other keys are skipped.
    while (!entry.empty()) {
        const size_t comma = entry.find(',');
        const std::string_view pair = entry.substr(0, comma);
        entry = comma == std::string_view::npos ? std::string_view() : entry.substr(comma + 1);
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = pair.substr(0, equals);
        const bool abstract = key == "abstract";
        if (key != "path" && !abstract)
            continue;
        DBusError error;
        dbus_error_init(&error);
        const std::string escaped(pair.substr(equals + 1));
        char *unescaped = dbus_address_unescape_value(escaped.c_str(), &error);
        dbus_error_free(&error);
        if (!unescaped)
            return false;
        const std::string value(unescaped);
        dbus_free(unescaped);
        const size_t offset = abstract ? 1 : 0; // an abstract name begins with a null byte
        // The name must fit with room to spare: a path needs space for its terminating null, and
        // an abstract name needs space for its leading null byte.
        if (value.empty() || value.size() + offset >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path + offset, value.data(), value.size());
        // The length counts a path's terminating null but not an abstract name's, because an
        // abstract name is known only by its length; for example, the path "/run/bus" of 8 bytes
        // gives offsetof(sun_path) + 9.
        length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + value.size() + (abstract ? 0 : 1));
        return true;
    }
    return false;
}

BusAnswer knockAtSocket(const sockaddr_un &address, socklen_t length, Deadline deadline)
{
    Socket socket;
    if (socket.fd() < 0)
        return BusAnswer::unreachable;
    // A connect that is still under way is finished by waiting until the socket is writable and
    // then reading SO_ERROR; any other failure means this entry cannot be reached.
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
    std::string uid;
    // The uid is sent as the hex of the ASCII codes of its decimal digits, as EXTERNAL expects:
    // uid 1000 becomes "31303030".
    for (const char digit : std::to_string(::getuid())) {
        constexpr char hex[] = "0123456789abcdef";
        uid += hex[(digit >> 4) & 0xf];
        uid += hex[digit & 0xf];
    }
    const std::string hello = std::string(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n";
    if (::send(socket.fd(), hello.data(), hello.size(), MSG_NOSIGNAL) != ssize_t(hello.size()))
        return BusAnswer::answers; // it hung up: the bus library will find that out at once
    // Any readable event, whether data or a hang-up, counts as an answer; only silence until the
    // deadline gives silent.
    if (!waitFor(socket.fd(), POLLIN, deadline))
        return BusAnswer::silent;
    return BusAnswer::answers;
}

}

// Entries are tried in order. An entry that is not a unix socket, or whose socket cannot be
// reached, passes control to the next one, while the first answer or silence decides the result.
BusAnswer knockAtBus(const std::string &address, std::chrono::milliseconds limit)
{
    const Deadline deadline = std::chrono::steady_clock::now() + limit;
    // The bus library tries the entries in order and takes the first it can connect to.
    std::string_view entries = address;
    while (!entries.empty()) {
        const size_t semicolon = entries.find(';');
        std::string_view entry = entries.substr(0, semicolon);
        entries = semicolon == std::string_view::npos ? std::string_view() : entries.substr(semicolon + 1);
        // Spaces around an entry are trimmed before its "unix:" prefix is checked.
        while (!entry.empty() && entry.front() == ' ')
            entry.remove_prefix(1);
        while (!entry.empty() && entry.back() == ' ')
            entry.remove_suffix(1);
        sockaddr_un socket;
        socklen_t length = 0;
        if (!socketAddress(entry, socket, length))
            continue;
        if (const BusAnswer answer = knockAtSocket(socket, length, deadline); answer != BusAnswer::unreachable)
            return answer;
    }
    return BusAnswer::unreachable;
}

}
