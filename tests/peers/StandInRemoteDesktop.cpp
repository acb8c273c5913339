/*
 * Plays the desktop side of the RemoteDesktop and Clipboard portal interfaces so that tests can
 * drive a client against it. handle() sends each portal call to its handler by interface and
 * member. control() lets a test set consent, force failures, revoke sessions and act as another
 * program on the clipboard. addStatus() reports counters. Sessions are kept by object path
 * together with the bus name that created them, and a session must pass SelectDevices and then
 * Start before it accepts keysyms. Clipboard transfers are kept by serial: Paste creates one and
 * signals the owner, SelectionWrite hands out a pipe's write end, and SelectionWriteDone drains
 * the read end.
 */
#include "StandInRemoteDesktop.h"

#include "StandInPortalBus.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace standin;

namespace {
// Device-type bit: SelectDevices requires it in "types", and Start reports it as "devices".
constexpr uint keyboard = 1;
const QString notFound = u"org.freedesktop.portal.Error.NotFound"_s;
const QString notAllowed = u"org.freedesktop.portal.Error.NotAllowed"_s;

// An index past the end, or an argument that is not an object path, gives a default
// QDBusObjectPath, so the result is an empty path that matches no session.
QString pathAt(const QDBusMessage &message, qsizetype index)
{
    return message.arguments().value(index).value<QDBusObjectPath>().path();
}
}

QString StandInRemoteDesktop::interfaceName()
{
    return u"org.freedesktop.portal.RemoteDesktop"_s;
}

QString StandInRemoteDesktop::clipboardInterfaceName()
{
    return u"org.freedesktop.portal.Clipboard"_s;
}

// The clipboard version is forced to 0 when RemoteDesktop is off, so the Clipboard interface is
// never offered alone; for example, (0, 1) makes versionOf() report 0 for both.
StandInRemoteDesktop::StandInRemoteDesktop(QDBusConnection bus, uint version, uint clipboardVersion)
    : m_bus(std::move(bus)), m_version(version), m_clipboardVersion(version > 0 ? clipboardVersion : 0)
{
}

uint StandInRemoteDesktop::versionOf(const QString &interface) const
{
    if (interface == interfaceName())
        return m_version;
    if (interface == clipboardInterfaceName())
        return m_clipboardVersion;
    return 0;
}

// Looks the session up by the object path in the first argument. It returns null when the path is
// unknown or the caller's bus name is not the creator's, so one client cannot steer another
// client's session.
StandInRemoteDesktop::Session *StandInRemoteDesktop::sessionOf(const QDBusMessage &message)
{
    auto session = m_sessions.find(pathAt(message, 0));
    if (session == m_sessions.end() || session->owner != message.service())
        return nullptr;
    return &*session;
}

// An interface whose version is 0 is treated as absent, and unknown members fall through; both
// return false and leave the message unanswered.
bool StandInRemoteDesktop::handle(const QDBusMessage &message)
{
    const QString member = message.member();
    if (message.interface() == interfaceName() && m_version > 0) {
        if (member == u"CreateSession"_s)
            return createSession(message);
        if (member == u"SelectDevices"_s)
            return selectDevices(message);
        if (member == u"Start"_s)
            return start(message);
        if (member == u"NotifyKeyboardKeysym"_s)
            return notifyKeysym(message);
    }
    if (message.interface() == clipboardInterfaceName() && m_clipboardVersion > 0) {
        if (member == u"RequestClipboard"_s)
            return requestClipboard(message);
        if (member == u"SetSelection"_s)
            return setSelection(message);
        if (member == u"SelectionWrite"_s)
            return selectionWrite(message);
        if (member == u"SelectionWriteDone"_s)
            return selectionWriteDone(message);
    }
    return false;
}

// The path joins desktopPath, the sender's element and the client's token. Reusing a token from
// the same sender replaces the existing session with a fresh one, because QHash::insert
// overwrites.
bool StandInRemoteDesktop::createSession(const QDBusMessage &message)
{
    const QVariantMap options = mapAt(message, 0);
    const QString path = desktopPath + u"/session/"_s + senderElement(message.service()) + u'/'
                         + options.value(u"session_handle_token"_s).toString();
    m_sessions.insert(path, Session{.owner = message.service()});
    ++m_creates;
    return answer(m_bus, message, options, 0, {{u"session_handle"_s, path}});
}

bool StandInRemoteDesktop::selectDevices(const QDBusMessage &message)
{
    Session *session = sessionOf(message);
    const QVariantMap options = mapAt(message, 1);
    // SelectDevices is refused once the session has started, but before Start it may be repeated,
    // and later values overwrite earlier ones.
    if (!session || session->started)
        return fail(m_bus, message, notFound, u"No such session, or started"_s);
    // Only the keyboard bit matters: types 3 passes, while types 2 is rejected.
    if (!(options.value(u"types"_s).toUInt() & keyboard))
        return fail(m_bus, message, u"org.freedesktop.portal.Error.InvalidArgument"_s, u"No keyboard asked for"_s);
    // The description: version 1 has no persistence.
    if (m_version >= 2) {
        // Under version 1, persistMode stays 0, so Start never hands out a restore token.
        session->persistMode = options.value(u"persist_mode"_s).toUInt();
        session->restoreToken = options.value(u"restore_token"_s).toString();
    }
    session->devicesSelected = true;
    return answer(m_bus, message, options, 0, {});
}

bool StandInRemoteDesktop::start(const QDBusMessage &message)
{
    // The session must exist, belong to the caller, have devices selected and not have started
    // yet.
    Session *session = sessionOf(message);
    const QVariantMap options = mapAt(message, 2);
    if (!session || !session->devicesSelected || session->started)
        return fail(m_bus, message, notFound, u"No such session, or not ready to start"_s);
    // Counted before consent is checked, so a refused Start still counts as a start.
    ++m_starts;
    // A token it gave out is good for one start, without asking; otherwise the user is asked.
    uint code = 0;
    // QSet::remove consumes the token, so offering the same token to a second Start brings the
    // dialog back.
    if (!m_validTokens.remove(session->restoreToken)) {
        ++m_dialogs;
        // Consent 0 lets the start go ahead; any other value set by the test becomes the response
        // code, and the session stays unstarted so that Start can be tried again.
        code = m_consent;
    }
    if (code != 0)
        return answer(m_bus, message, options, code, {});
    session->started = true;
    // The clipboard is enabled only if RequestClipboard came before Start and the test has not
    // withdrawn clipboard consent.
    session->clipboardEnabled = session->clipboardRequested && m_clipboardConsent;
    QVariantMap results{{u"devices"_s, keyboard}, {u"clipboard_enabled"_s, session->clipboardEnabled}};
    if (session->persistMode == 2) {
        const QString token = u"stand-in-token-%1"_s.arg(m_nextToken++);
        m_validTokens.insert(token);
        results.insert(u"restore_token"_s, token);
        results.insert(u"persist_mode"_s, 2u);
    }
    return answer(m_bus, message, options, 0, results);
}

bool StandInRemoteDesktop::notifyKeysym(const QDBusMessage &message)
{
    Session *session = sessionOf(message);
    if (!session || !session->started)
        return fail(m_bus, message, notAllowed, u"Session not started"_s);
    // The countdown runs only while it is 0 or more. With 2, the first two calls pass (2→1, 1→0),
    // the third fails (0→-1), and from then on every call passes.
    if (m_failKeysymAt >= 0 && m_failKeysymAt-- == 0)
        return fail(m_bus, message, u"org.freedesktop.portal.Error.Failed"_s, u"Told to fail"_s);
    const int keysym = message.arguments().value(2).toInt();
    // A state of 1 counts as a press; any other value counts as a release.
    const bool pressed = message.arguments().value(3).toUInt() == 1;
    // Logged in hex with a sign, so keysym 0xffe3 pressed becomes "+ffe3".
    m_keysyms.append((pressed ? u"+"_s : u"-"_s) + QString::number(keysym, 16));
    // m_held holds the keys currently down. Releasing a key that is not held changes nothing, and
    // the size is reported as heldKeys.
    if (pressed)
        m_held.insert(keysym);
    else
        m_held.remove(keysym);
    return reply(m_bus, message, {});
}

bool StandInRemoteDesktop::requestClipboard(const QDBusMessage &message)
{
    Session *session = sessionOf(message);
    // The clipboard can only be requested between CreateSession and Start.
    if (!session || session->started)
        return fail(m_bus, message, notFound, u"No such session, or started"_s);
    session->clipboardRequested = true;
    return reply(m_bus, message, {});
}

bool StandInRemoteDesktop::setSelection(const QDBusMessage &message)
{
    Session *session = sessionOf(message);
    if (!session || !session->clipboardEnabled)
        return fail(m_bus, message, notAllowed, u"No clipboard for this session"_s);
    // A new owner takes the selection without any signal to the previous owner.
    m_selectionTypes = qdbus_cast<QStringList>(mapAt(message, 1).value(u"mime_types"_s));
    m_selectionOwner = pathAt(message, 0);
    return reply(m_bus, message, {});
}

bool StandInRemoteDesktop::selectionWrite(const QDBusMessage &message)
{
    const uint serial = message.arguments().value(1).toUInt();
    // Each transfer gets at most one pipe: a serial that is unknown, or that already has a read
    // end, is refused.
    if (!sessionOf(message) || !m_transfers.contains(serial) || m_transfers[serial].readEnd >= 0)
        return fail(m_bus, message, notFound, u"No such transfer"_s);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return fail(m_bus, message, u"org.freedesktop.portal.Error.Failed"_s, u"No pipe"_s);
    // The read end is kept until SelectionWriteDone, which drains it.
    m_transfers[serial].readEnd = ends[0];
    reply(m_bus, message, {QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))});
    ::close(ends[1]); // the reply holds its own copy
    return true;
}

bool StandInRemoteDesktop::selectionWriteDone(const QDBusMessage &message)
{
    const uint serial = message.arguments().value(1).toUInt();
    // If SelectionWrite was never called, readEnd is still -1 and readTransfer() returns at once,
    // leaving the text empty and written false.
    if (!sessionOf(message) || !m_transfers.contains(serial))
        return fail(m_bus, message, notFound, u"No such transfer"_s);
    Transfer &transfer = m_transfers[serial];
    transfer.done = true;
    transfer.success = message.arguments().value(2).toBool();
    readTransfer(serial);
    return reply(m_bus, message, {});
}

// The read end is made non-blocking. A read of 0 means every write end is closed, so written is
// set; EAGAIN waits up to 50 ms in poll; EINTR simply retries; any other error stops. Reaching the
// deadline leaves written false.
void StandInRemoteDesktop::readTransfer(uint serial)
{
    Transfer &transfer = m_transfers[serial];
    if (transfer.readEnd < 0)
        return;
    // Read as a desktop would, until the writer has closed every copy of its end; a writer that
    // keeps one open past two seconds has leaked it.
    ::fcntl(transfer.readEnd, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        const ssize_t n = ::read(transfer.readEnd, buffer, sizeof buffer);
        if (n > 0) {
            transfer.text.append(buffer, n);
        } else if (n == 0) {
            transfer.written = true;
            break;
        } else if (errno == EAGAIN) {
            pollfd readable{transfer.readEnd, POLLIN, 0};
            ::poll(&readable, 1, 50);
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(transfer.readEnd);
    // Marks the pipe as consumed, so a repeated SelectionWriteDone does not read or close it
    // again.
    transfer.readEnd = -1;
}

bool StandInRemoteDesktop::closeSession(const QDBusMessage &message)
{
    // The session is found by the message's own object path, not by an argument; an unknown path
    // returns false and leaves the call unanswered.
    if (!m_sessions.remove(message.path()))
        return false;
    ++m_closes;
    return reply(m_bus, message, {});
}

bool StandInRemoteDesktop::control(const QDBusMessage &message)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    if (member == u"Consent"_s) {
        // 0 means the user allows; any other value is the response code that Start returns when no
        // valid token is offered.
        m_consent = arguments.value(0).toUInt();
        return reply(m_bus, message, {});
    }
    if (member == u"ClipboardConsent"_s) {
        m_clipboardConsent = arguments.value(0).toBool();
        return reply(m_bus, message, {});
    }
    if (member == u"FailKeysym"_s) {
        m_failKeysymAt = arguments.value(0).toInt();
        return reply(m_bus, message, {});
    }
    // Every session's owner receives Closed on that session's path. Then all sessions and tokens
    // are forgotten, so a later session that offers an old token is shown the dialog again.
    if (member == u"Revoke"_s) {
        // The user takes keyboard control back in the desktop's settings.
        for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
            QDBusMessage closed = QDBusMessage::createTargetedSignal(session->owner, session.key(),
                                                                     u"org.freedesktop.portal.Session"_s, u"Closed"_s);
            closed << QVariantMap();
            m_bus.send(closed);
        }
        m_sessions.clear();
        m_validTokens.clear();
        return reply(m_bus, message, {});
    }
    // Argument 0 is the requested MIME type. The reply carries the new serial, and serials count
    // up from 1. If the owning session has been closed or revoked, the paste fails.
    if (member == u"Paste"_s) {
        // A program pastes: the owner of the selection is asked for it in the given type.
        const auto owner = m_sessions.constFind(m_selectionOwner);
        if (owner == m_sessions.cend())
            return fail(m_bus, message, notFound, u"Nobody owns the selection"_s);
        const uint serial = m_nextSerial++;
        m_transfers.insert(serial, Transfer{.session = m_selectionOwner});
        QDBusMessage transfer = QDBusMessage::createTargetedSignal(owner->owner, desktopPath, clipboardInterfaceName(),
                                                                   u"SelectionTransfer"_s);
        transfer << QVariant::fromValue(QDBusObjectPath(m_selectionOwner)) << arguments.value(0).toString() << serial;
        m_bus.send(transfer);
        return reply(m_bus, message, {serial});
    }
    // The owner is told it lost the selection (session_is_owner false, offering text/plain) before
    // the ownership and types are cleared; with no owner, it is only cleared.
    if (member == u"TakeSelection"_s) {
        // Another program copies something.
        const auto owner = m_sessions.constFind(m_selectionOwner);
        if (owner != m_sessions.cend()) {
            QDBusMessage changed = QDBusMessage::createTargetedSignal(owner->owner, desktopPath,
                                                                      clipboardInterfaceName(),
                                                                      u"SelectionOwnerChanged"_s);
            changed << QVariant::fromValue(QDBusObjectPath(m_selectionOwner))
                    << QVariantMap{{u"mime_types"_s, QStringList{u"text/plain"_s}}, {u"session_is_owner"_s, false}};
            m_bus.send(changed);
        }
        m_selectionOwner.clear();
        m_selectionTypes.clear();
        return reply(m_bus, message, {});
    }
    if (member == u"Keysyms"_s)
        return reply(m_bus, message, {m_keysyms});
    return false;
}

// persisting is true if any live session asked for persist mode 2. The transfer fields describe
// the most recently created transfer, whose serial is m_nextSerial - 1.
void StandInRemoteDesktop::addStatus(QVariantMap &status) const
{
    status.insert(u"rdSessions"_s, int(m_sessions.size()));
    status.insert(u"rdCreates"_s, m_creates);
    status.insert(u"rdStarts"_s, m_starts);
    status.insert(u"rdDialogs"_s, m_dialogs);
    status.insert(u"rdCloses"_s, m_closes);
    status.insert(u"heldKeys"_s, int(m_held.size()));
    status.insert(u"selectionTypes"_s, m_selectionTypes);
    bool persisting = false;
    for (const Session &session : m_sessions)
        persisting = persisting || session.persistMode == 2;
    status.insert(u"persisting"_s, persisting);
    if (!m_transfers.isEmpty()) {
        const Transfer &last = m_transfers.value(m_nextSerial - 1);
        status.insert(u"transferText"_s, QString::fromUtf8(last.text));
        status.insert(u"transferWritten"_s, last.written);
        status.insert(u"transferDone"_s, last.done);
        status.insert(u"transferSuccess"_s, last.success);
    }
}
