/*
 * Drives a RemoteDesktop portal session through chained asynchronous steps: register the host
 * application, read both interface versions, then CreateSession, an optional RequestClipboard,
 * SelectDevices and Start, each answer launching the next. Version and clipboard replies are
 * checked against m_attempt, which begin and fail bump, while portal requests are dropped by
 * discarding m_request. fail() is the common exit, and setState notifies handlers only on a real
 * change.
 */
#include "RemoteDesktopSession.h"

#include "PortalCalls.h"
#include "PortalNames.h"
#include "PortalObjects.h"
#include "PortalRequest.h"
#include "PortalSession.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace platform::portal {

namespace {
// A bit in the portal's device mask: sent as types, and tested in the devices that Start grants.
constexpr uint keyboardDevice = 1;
// Kept until the user takes it back in the desktop's settings, rather than for this run only.
constexpr uint persistUntilRevoked = 2;
// The first version whose SelectDevices takes persist_mode and restore_token.
constexpr uint persistingVersion = 2;
// A key or clipboard call is answered at once by a working portal; beyond this it is not working.
constexpr auto briefCall = 500ms;
}

QString RemoteDesktopSession::interfaceName()
{
    return u"org.freedesktop.portal.RemoteDesktop"_s;
}

QString RemoteDesktopSession::clipboardInterfaceName()
{
    return u"org.freedesktop.portal.Clipboard"_s;
}

RemoteDesktopSession::RemoteDesktopSession(QDBusConnection bus, Clock &clock, QString appId,
                                           KeyboardControlRecord record, PortalDeadlines deadlines)
    : m_bus(std::move(bus)),
      m_clock(clock),
      m_appId(std::move(appId)),
      m_record(std::move(record)),
      m_deadlines(deadlines),
      m_portalWatcher(desktopService(), m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    // An empty old owner means the desktop service just appeared; portalOwnerChanged ignores that
    // case.
    connect(&m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &) { portalOwnerChanged(oldOwner); });
}

RemoteDesktopSession::~RemoteDesktopSession()
{
    // Closing the session gives keyboard control back to the desktop.
    m_request.reset();
    m_session.reset();
}

std::unique_ptr<Installation> RemoteDesktopSession::onStateChanged(std::function<void()> handler)
{
    return m_stateHandlers.add(std::move(handler));
}

QString RemoteDesktopSession::handle() const
{
    return isStarted() ? m_session->handle() : QString();
}

void RemoteDesktopSession::resume()
{
    // So resume never overrides a refusal, an unavailable portal or an attempt in flight.
    if (m_state == State::unknown || m_state == State::idle)
        begin(false);
}

void RemoteDesktopSession::requestConsent()
{
    // Every other state restarts, including refused and unavailable, so the portal is probed
    // again.
    if (m_state != State::starting && m_state != State::started)
        begin(true);
}

void RemoteDesktopSession::begin(bool ask)
{
    // Bumping the counter makes the callbacks of any earlier begin drop out.
    const quint64 attempt = ++m_attempt;
    const bool remembered = m_record.load().has_value();
    // A mere probe leaves the state unknown or idle, so handlers see starting only when a session
    // will be created.
    if (ask || remembered)
        setState(State::starting);
    registerHostApplication(m_bus, m_appId, m_deadlines.answer, this, [this, attempt, ask, remembered] {
        if (attempt != m_attempt)
            return;
        readInterfaceVersion(m_bus, interfaceName(), m_deadlines.answer, this, [this, attempt, ask, remembered](uint version) {
            if (attempt != m_attempt)
                return;
            m_version = version;
            // A version of 0 marks the portal unavailable, and the clipboard version is then not
            // read.
            if (version < 1)
                return setState(State::unavailable);
            readInterfaceVersion(m_bus, clipboardInterfaceName(), m_deadlines.answer, this,
                                 [this, attempt, ask, remembered](uint clipboardVersion) {
                                     if (attempt != m_attempt)
                                         return;
                                     m_clipboardVersion = clipboardVersion;
                                     if (ask || remembered)
                                         createSession();
                                     else
                                         setState(State::idle);
                                 });
        });
    });
}

void RemoteDesktopSession::createSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"CreateSession"_s);
    call << QVariantMap{{u"session_handle_token"_s, PortalRequest::newToken()}};
    m_request = std::make_unique<PortalRequest>(
        m_bus, call, m_clock, m_deadlines.answer, this, [this](const PortalRequest::Answer &answer) {
            discard(m_request);
            // An empty handle counts as failure like any unsuccessful outcome, falling back to
            // idle.
            const QString handle = sessionHandle(answer.results.value(u"session_handle"_s));
            if (answer.outcome != PortalRequest::Outcome::success || handle.isEmpty())
                return fail(State::idle);
            // From now on, the portal closing the session at any later step forgets the grant and
            // ends in refused.
            m_session = std::make_unique<PortalSession>(m_bus, handle, this, [this] {
                // The desktop ended it: the user took keyboard control back.
                discard(m_session);
                m_record.forget();
                fail(State::refused);
            });
            selectDevices();
        });
}

void RemoteDesktopSession::selectDevices()
{
    // Captured because the RequestClipboard reply is not tied to m_request; the counter and the
    // m_session check are what reject it once the attempt is over.
    const quint64 attempt = m_attempt;
    const QDBusObjectPath session(m_session->handle());
    // The clipboard must be asked for before the session starts.
    auto select = [this, attempt, session] {
        if (attempt != m_attempt || !m_session)
            return;
        QVariantMap options{{u"types"_s, keyboardDevice}};
        // Version 1 gets only the device types; persistence and the restore token are added from
        // version 2.
        if (m_version >= persistingVersion) {
            options.insert(u"persist_mode"_s, persistUntilRevoked);
            // An empty saved token, stored when Start gave none, is not sent.
            if (const std::optional<QString> token = m_record.load(); token && !token->isEmpty())
                options.insert(u"restore_token"_s, *token);
        }
        QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                           u"SelectDevices"_s);
        call << QVariant::fromValue(session) << options;
        m_request = std::make_unique<PortalRequest>(
            m_bus, call, m_clock, m_deadlines.answer, this, [this](const PortalRequest::Answer &answer) {
                discard(m_request);
                if (answer.outcome != PortalRequest::Outcome::success)
                    return fail(answer.outcome == PortalRequest::Outcome::cancelled ? State::refused : State::idle);
                startSession();
            });
    };
    if (m_clipboardVersion == 0)
        return select();
    QDBusMessage request = QDBusMessage::createMethodCall(desktopService(), desktopPath(), clipboardInterfaceName(),
                                                          u"RequestClipboard"_s);
    request << QVariant::fromValue(session) << QVariantMap();
    // Without the clipboard the keyboard still pastes what another route copied.
    callPortal(m_bus, request, m_deadlines.answer, this, [select](const QDBusMessage &) { select(); });
}

void RemoteDesktopSession::startSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(), u"Start"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session->handle())) << QString() << QVariantMap();
    // Start waits on the approval deadline rather than answer, since this is where the desktop may
    // ask the user.
    m_request = std::make_unique<PortalRequest>(
        m_bus, call, m_clock, m_deadlines.approval, this, [this](const PortalRequest::Answer &answer) {
            discard(m_request);
            switch (answer.outcome) {
            case PortalRequest::Outcome::success:
                return started(answer.results);
            case PortalRequest::Outcome::cancelled:
                return fail(State::refused);
            case PortalRequest::Outcome::ended:
            case PortalRequest::Outcome::failed:
                return fail(State::idle);
            }
        });
}

void RemoteDesktopSession::started(const QVariantMap &results)
{
    // Start may succeed without the keyboard; example: devices 0 gives 0 & 1 = 0, a refusal.
    if (!(results.value(u"devices"_s).toUInt() & keyboardDevice))
        return fail(State::refused);
    m_clipboardEnabled = results.value(u"clipboard_enabled"_s).toBool();
    // A token is good for one start: the one given now replaces it, none leaves a plain grant.
    m_record.save(results.value(u"restore_token"_s).toString());
    setState(State::started);
}

void RemoteDesktopSession::fail(State state)
{
    // Bumping the counter first voids pending version and clipboard replies; destroying a
    // still-open session then sends Close. Only a refusal forgets the grant, so after idle the
    // next resume can still restore it.
    ++m_attempt;
    discard(m_request);
    discard(m_session);
    m_clipboardEnabled = false;
    if (state == State::refused)
        m_record.forget();
    setState(state);
}

void RemoteDesktopSession::portalOwnerChanged(const QString &oldOwner)
{
    // Nothing to undo when the service merely appeared or nothing was asked yet.
    if (oldOwner.isEmpty() || m_state == State::unknown)
        return;
    // Its sessions and requests went with it; the user asks again, or the next run resumes.
    if (m_session)
        m_session->abandon();
    fail(State::idle);
}

bool RemoteDesktopSession::pressKeysym(quint32 keysym, bool pressed)
{
    if (!isStarted())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"NotifyKeyboardKeysym"_s);
    // Arguments: session path, empty options, the keysym, and 1 for press or 0 for release.
    call << QVariant::fromValue(QDBusObjectPath(m_session->handle())) << QVariantMap() << int(keysym)
         << uint(pressed ? 1 : 0);
    // Blocks the GUI thread up to briefCall; an error reply or a timeout yields false.
    return m_bus.call(call, QDBus::Block, int(briefCall.count())).type() == QDBusMessage::ReplyMessage;
}

void RemoteDesktopSession::releaseKeysymNow(quint32 keysym)
{
    // Tests m_session, not isStarted, so a release still goes out while any session object exists.
    if (!m_session)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"NotifyKeyboardKeysym"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session->handle())) << QVariantMap() << int(keysym) << uint(0);
    m_bus.send(call);
}

void RemoteDesktopSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_stateHandlers.call();
}

}
