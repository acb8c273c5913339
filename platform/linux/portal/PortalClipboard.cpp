#include "PortalClipboard.h"

#include "PortalCalls.h"
#include "PortalNames.h"
#include "RemoteDesktopSession.h"

#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform::portal {

namespace {
constexpr auto briefCall = 500ms;
constexpr auto transferDeadline = 5000ms;

// Writes the text into the file of one transfer without blocking the GUI thread: a program that
// reads slowly, or not at all, holds up nothing but its own paste.
class TransferWriter final : public QObject
{
public:
    TransferWriter(int fd, QByteArray data, QObject *parent, std::function<void(bool)> done)
        : QObject(parent), m_fd(fd), m_data(std::move(data)), m_done(std::move(done)),
          m_notifier(fd, QSocketNotifier::Write, this)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, &TransferWriter::writeSome);
        writeSome();
    }
    ~TransferWriter() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private:
    void writeSome()
    {
        while (m_written < m_data.size()) {
            const ssize_t n = ::write(m_fd, m_data.constData() + m_written, size_t(m_data.size() - m_written));
            if (n > 0) {
                m_written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // the notifier calls again
            return finish(false);
        }
        finish(true);
    }
    void finish(bool written)
    {
        m_notifier.setEnabled(false);
        // Closed before the portal hears of it: the reader sees the end of the text.
        ::close(m_fd);
        m_fd = -1;
        const auto done = std::move(m_done);
        deleteLater();
        if (done)
            done(written);
    }

    int m_fd;
    QByteArray m_data;
    qsizetype m_written = 0;
    std::function<void(bool)> m_done;
    QSocketNotifier m_notifier;
};
}

QStringList PortalClipboard::mimeTypes()
{
    return {u"text/plain;charset=utf-8"_s, u"text/plain"_s, u"UTF8_STRING"_s, u"STRING"_s, u"TEXT"_s};
}

PortalClipboard::PortalClipboard(RemoteDesktopSession &session) : m_session(session)
{
    // Only the selection's owner is asked for its text, so the text is kept until the next one
    // replaces it: a signal that another program took the selection may be older than our own.
    m_session.bus().connect(desktopService(), desktopPath(), RemoteDesktopSession::clipboardInterfaceName(),
                            u"SelectionTransfer"_s, this, SLOT(transferRequested(QDBusMessage)));
}

void PortalClipboard::clear()
{
    // The selection stays the session's until another program takes it; it has nothing to give now.
    m_text.clear();
}

bool PortalClipboard::writeText(const QString &text)
{
    m_text.clear();
    if (!m_session.hasClipboard() || text.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(),
                                                       RemoteDesktopSession::clipboardInterfaceName(),
                                                       u"SetSelection"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session.handle()))
         << QVariantMap{{u"mime_types"_s, mimeTypes()}};
    // The answer says whether the desktop took the selection: only then is the text copied.
    if (m_session.bus().call(call, QDBus::Block, int(briefCall.count())).type() != QDBusMessage::ReplyMessage)
        return false;
    m_text = text.toUtf8();
    return true;
}

bool PortalClipboard::isOurs(const QDBusMessage &signal) const
{
    const QString handle = m_session.handle();
    return !handle.isEmpty() && !signal.arguments().isEmpty()
           && signal.arguments().constFirst().value<QDBusObjectPath>().path() == handle;
}

void PortalClipboard::transferRequested(const QDBusMessage &signal)
{
    // (session, mime_type, serial)
    if (!isOurs(signal) || signal.arguments().size() < 3)
        return;
    const uint serial = signal.arguments().at(2).toUInt();
    if (m_text.isEmpty() || !mimeTypes().contains(signal.arguments().at(1).toString()))
        return finishTransfer(serial, false);
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(),
                                                       RemoteDesktopSession::clipboardInterfaceName(),
                                                       u"SelectionWrite"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session.handle())) << serial;
    callPortal(m_session.bus(), call, transferDeadline, this, [this, serial, text = m_text](const QDBusMessage &reply) {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return finishTransfer(serial, false);
        const auto file = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        const int fd = file.isValid() ? ::dup(file.fileDescriptor()) : -1;
        if (fd < 0)
            return finishTransfer(serial, false);
        new TransferWriter(fd, text, this, [this, serial](bool written) { finishTransfer(serial, written); });
    });
}

void PortalClipboard::finishTransfer(uint serial, bool written)
{
    if (m_session.handle().isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(),
                                                       RemoteDesktopSession::clipboardInterfaceName(),
                                                       u"SelectionWriteDone"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session.handle())) << serial << written;
    m_session.bus().send(call);
}


}
