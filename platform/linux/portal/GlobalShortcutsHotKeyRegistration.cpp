/*
 * Claims one global shortcut, the toggle-dictation id, through the desktop portal's
 * GlobalShortcuts interface and passes its presses and releases to installed handlers. A claim
 * goes through several steps: connectPortal registers the host application and checks the
 * interface version, createSession opens a portal session, bind asks for the shortcut, and
 * listShortcuts reads back what was bound. Only one PortalRequest is held at a time, in m_request;
 * a bind wanted while a request is pending sets m_rebind and runs when that request finishes. The
 * counters m_attempt and m_claim silence late callbacks, and setStatus tells claim handlers only
 * about real changes.
 */
#include "GlobalShortcutsHotKeyRegistration.h"

#include "CallbackInstallation.h"
#include "PortalCalls.h"
#include "PortalNames.h"
#include "PortalObjects.h"
#include "PortalRequest.h"
#include "PortalSession.h"
#include "PortalTrigger.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace platform::portal {
// One entry of the portal's shortcut lists, a(sa{sv}).
struct PortalShortcut
{
    QString id;
    QVariantMap properties;
};

// Writes and reads one (sa{sv}) structure; the order of id and properties must match the portal's
// signature on both sides.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
}

// Lets QVariant carry the struct; registerTypes adds the D-Bus marshalling at run time.
Q_DECLARE_METATYPE(platform::portal::PortalShortcut)

namespace platform::portal {

namespace {
QString interfaceName()
{
    return u"org.freedesktop.portal.GlobalShortcuts"_s;
}

// KDE's backend names the desktop's shortcut group after it when the program has no app id,
// so a fixed token keeps what the user bound there from one run to the next.
QString sessionToken()
{
    return u"voxtrel"_s;
}

void registerTypes()
{
    // A function-local static runs the registration only the first time, however many
    // registrations are constructed.
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        return true;
    }();
    Q_UNUSED(registered);
}
}

QString GlobalShortcutsHotKeyRegistration::shortcutId()
{
    return u"toggle-dictation"_s;
}

// The owner watcher and the three signal subscriptions are set up once, before any claim, so a
// portal that appears later is noticed, and a signal from an older session is filtered by isOurs
// or shortcutsChanged.
GlobalShortcutsHotKeyRegistration::GlobalShortcutsHotKeyRegistration(QDBusConnection bus, Clock &clock, QString appId,
                                                                     PortalDeadlines deadlines)
    : m_bus(std::move(bus)),
      m_clock(clock),
      m_appId(std::move(appId)),
      m_deadlines(deadlines),
      m_portalWatcher(desktopService(), m_bus, QDBusServiceWatcher::WatchForOwnerChange)
{
    registerTypes();
    connect(&m_portalWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &oldOwner, const QString &newOwner) {
                portalOwnerChanged(oldOwner, newOwner);
            });
    m_bus.connect(desktopService(), desktopPath(), interfaceName(), u"Activated"_s, this,
                  SLOT(activated(QDBusMessage)));
    m_bus.connect(desktopService(), desktopPath(), interfaceName(), u"Deactivated"_s, this,
                  SLOT(deactivated(QDBusMessage)));
    m_bus.connect(desktopService(), desktopPath(), interfaceName(), u"ShortcutsChanged"_s, this,
                  SLOT(shortcutsChanged(QDBusMessage)));
}

GlobalShortcutsHotKeyRegistration::~GlobalShortcutsHotKeyRegistration()
{
    // Closing the session takes the shortcut back from the desktop.
    m_request.reset();
    m_session.reset();
}

std::unique_ptr<Installation> GlobalShortcutsHotKeyRegistration::installHandler(Handler handler)
{
    return m_handlers.add(std::move(handler));
}

std::unique_ptr<Installation> GlobalShortcutsHotKeyRegistration::onClaimChanged(std::function<void()> handler)
{
    return m_claimHandlers.add(std::move(handler));
}

std::unique_ptr<Installation> GlobalShortcutsHotKeyRegistration::registerHotKey(Modifiers modifiers)
{
    // Each call takes a new claim number; the installation returned below clears m_wanted only if
    // no later call has replaced its claim.
    m_wanted = modifiers;
    const quint64 claim = ++m_claim;
    // Not announced: the caller reads the status after this call, and handlers never run inside it.
    m_status = {.claim = Claim::waiting, .boundTrigger = {}};
    // The phase decides the route: idle starts with the portal handshake, connecting leaves it to
    // createSession to pick up m_wanted, and ready binds at once on the open session.
    switch (m_phase) {
    case Phase::idle:
        connectPortal();
        break;
    case Phase::connecting:
        break; // the new session binds whatever is claimed when it is there
    case Phase::ready:
        bind();
        break;
    }
    return std::make_unique<CallbackInstallation>([self = QPointer(this), claim] {
        // The desktop keeps the binding for the session's life; without a claim its presses are ignored.
        if (self && self->m_claim == claim)
            self->m_wanted.reset();
    });
}

void GlobalShortcutsHotKeyRegistration::connectPortal()
{
    m_phase = Phase::connecting;
    const quint64 attempt = ++m_attempt;
    // Every step compares its attempt with m_attempt, which endSession raises, so answers from an
    // abandoned handshake do nothing.
    registerHostApplication(m_bus, m_appId, m_deadlines.answer, this, [this, attempt] {
        if (attempt != m_attempt)
            return;
        readInterfaceVersion(m_bus, interfaceName(), m_deadlines.answer, this, [this, attempt](uint version) {
            if (attempt != m_attempt)
                return;
            // A version below 1 is treated as no GlobalShortcuts support: the phase returns to
            // idle and the status becomes unsupported.
            if (version < 1) {
                m_phase = Phase::idle;
                setStatus({.claim = Claim::unsupported, .boundTrigger = {}});
                return;
            }
            createSession();
        });
    });
}

void GlobalShortcutsHotKeyRegistration::createSession()
{
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"CreateSession"_s);
    // Some backends (KDE Plasma 5.27) take the shortcuts only from here and ignore BindShortcuts' list.
    QVariantMap options{{u"session_handle_token"_s, sessionToken()}};
    // The shortcut is sent only while a claim is wanted; otherwise the session opens empty and
    // bind waits for the next registerHotKey.
    if (m_wanted)
        options.insert(u"shortcuts"_s, shortcutList());
    call << options;
    m_request = std::make_unique<PortalRequest>(
        m_bus, call, m_clock, m_deadlines.answer, this, [this](const PortalRequest::Answer &answer) {
            discard(m_request);
            const QString handle = sessionHandle(answer.results.value(u"session_handle"_s));
            if (answer.outcome != PortalRequest::Outcome::success || handle.isEmpty()) {
                m_phase = Phase::idle;
                // Cancelled or ended means the user or the desktop said no, which gives declined;
                // any other failure, or a success without a session handle, gives unsupported.
                const bool refused = answer.outcome == PortalRequest::Outcome::cancelled
                                     || answer.outcome == PortalRequest::Outcome::ended;
                setStatus({.claim = refused ? Claim::declined : Claim::unsupported, .boundTrigger = {}});
                return;
            }
            // The session's end callback is endSession, which resets to idle so that a later claim
            // or a new portal owner starts over.
            m_session = std::make_unique<PortalSession>(m_bus, handle, this, [this] { endSession(); });
            m_phase = Phase::ready;
            if (m_wanted)
                bind();
        });
}

void GlobalShortcutsHotKeyRegistration::bind()
{
    // While another request is pending, only m_rebind is set; that request's callback binds again
    // once it finishes, so two requests never overlap.
    if (m_request) {
        m_rebind = true;
        return;
    }
    m_rebind = false;
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"BindShortcuts"_s);
    // Arguments follow BindShortcuts(o session, a(sa{sv}) shortcuts, s parent_window, a{sv}
    // options), with an empty string for no parent window.
    call << QDBusObjectPath(m_session->handle()) << shortcutList() << QString() << QVariantMap();
    m_request = std::make_unique<PortalRequest>(
        m_bus, call, m_clock, m_deadlines.approval, this, [this](const PortalRequest::Answer &answer) {
            discard(m_request);
            // A claim that changed while this bind ran makes this answer stale, so the bind is
            // redone instead of being reported.
            if (m_rebind && m_wanted) {
                bind();
                return;
            }
            switch (answer.outcome) {
            case PortalRequest::Outcome::success:
                setStatus({.claim = Claim::held, .boundTrigger = boundTrigger(answer.results.value(u"shortcuts"_s))});
                // What a backend that ignores the list bound, and what the desktop changed meanwhile.
                listShortcuts();
                break;
            case PortalRequest::Outcome::cancelled:
            case PortalRequest::Outcome::ended:
                setStatus({.claim = Claim::declined, .boundTrigger = {}});
                break;
            case PortalRequest::Outcome::failed:
                setStatus({.claim = Claim::unsupported, .boundTrigger = {}});
                break;
            }
        });
}

// Reads back the current bindings under the answer deadline; a rebind wanted meanwhile takes
// precedence, and the result is applied only while the claim is still held, so a read-back that
// arrives after a decline changes nothing.
void GlobalShortcutsHotKeyRegistration::listShortcuts()
{
    QDBusMessage call = QDBusMessage::createMethodCall(desktopService(), desktopPath(), interfaceName(),
                                                       u"ListShortcuts"_s);
    call << QDBusObjectPath(m_session->handle()) << QVariantMap();
    m_request = std::make_unique<PortalRequest>(
        m_bus, call, m_clock, m_deadlines.answer, this, [this](const PortalRequest::Answer &answer) {
            discard(m_request);
            if (m_rebind && m_wanted) {
                bind();
                return;
            }
            // Only a read-back: without an answer the bind stands as it was told.
            if (answer.outcome == PortalRequest::Outcome::success && m_status.claim == Claim::held)
                setStatus({.claim = Claim::held, .boundTrigger = boundTrigger(answer.results.value(u"shortcuts"_s))});
        });
}

void GlobalShortcutsHotKeyRegistration::portalOwnerChanged(const QString &oldOwner, const QString &newOwner)
{
    if (!oldOwner.isEmpty()) {
        // Its sessions and requests went with it.
        if (m_session)
            m_session->abandon();
        // endSession resets to idle and, while a claim is wanted, reports unsupported until a new
        // owner appears.
        endSession();
    }
    // A new owner restarts the handshake only while a claim is wanted and nothing is connecting; a
    // direct change from one owner to another passes through both branches, first ending and then
    // reconnecting.
    if (!newOwner.isEmpty() && m_wanted && m_phase == Phase::idle) {
        setStatus({.claim = Claim::waiting, .boundTrigger = {}});
        connectPortal();
    }
}

void GlobalShortcutsHotKeyRegistration::endSession()
{
    // Raising m_attempt makes any callback still pending from the ended connectPortal chain return
    // early.
    ++m_attempt;
    discard(m_request);
    discard(m_session);
    m_rebind = false;
    m_phase = Phase::idle;
    // Without a claim nothing is reported, since no caller is waiting on the status.
    if (m_wanted)
        setStatus({.claim = Claim::unsupported, .boundTrigger = {}});
}

bool GlobalShortcutsHotKeyRegistration::isOurs(const QDBusMessage &signal) const
{
    const QList<QVariant> arguments = signal.arguments();
    // A signal counts only while a claim is wanted, and only if its first argument names the
    // current session handle and its second names this shortcut's id.
    return m_session && m_wanted && arguments.size() >= 2
           && arguments.at(0).value<QDBusObjectPath>().path() == m_session->handle()
           && arguments.at(1).toString() == shortcutId();
}

void GlobalShortcutsHotKeyRegistration::activated(const QDBusMessage &signal)
{
    deliver(signal, Transition::pressed);
}

void GlobalShortcutsHotKeyRegistration::deactivated(const QDBusMessage &signal)
{
    deliver(signal, Transition::released);
}

void GlobalShortcutsHotKeyRegistration::deliver(const QDBusMessage &signal, Transition transition)
{
    // Presses are also dropped unless the claim is held, so a signal that arrives while a new
    // claim is still waiting reaches no handler.
    if (isOurs(signal) && m_status.claim == Claim::held)
        m_handlers.call(transition);
}

void GlobalShortcutsHotKeyRegistration::shortcutsChanged(const QDBusMessage &signal)
{
    const QList<QVariant> arguments = signal.arguments();
    // ShortcutsChanged carries the session and its new list; a change for another session, or one
    // that comes outside a held claim, is ignored.
    if (!m_session || !m_wanted || m_status.claim != Claim::held || arguments.size() < 2
        || arguments.at(0).value<QDBusObjectPath>().path() != m_session->handle())
        return;
    setStatus({.claim = Claim::held, .boundTrigger = boundTrigger(arguments.at(1))});
}

QString GlobalShortcutsHotKeyRegistration::boundTrigger(const QVariant &shortcuts) const
{
    // An unreadable list, or one without this id, keeps the current value. For the matching entry,
    // an empty description or one that describesTrigger finds equal to the preferred trigger gives
    // empty, and any other description is returned as it is.
    if (!m_wanted || !shortcuts.canConvert<QDBusArgument>())
        return m_status.boundTrigger;
    const auto list = qdbus_cast<QList<PortalShortcut>>(shortcuts.value<QDBusArgument>());
    for (const PortalShortcut &shortcut : list) {
        if (shortcut.id != shortcutId())
            continue;
        const QString description = shortcut.properties.value(u"trigger_description"_s).toString();
        if (description.isEmpty() || describesTrigger(description, preferredTrigger(*m_wanted)))
            return {};
        return description;
    }
    return m_status.boundTrigger;
}

QVariant GlobalShortcutsHotKeyRegistration::shortcutList() const
{
    // preferred_trigger is added only while a claim is wanted; the description is sent every time.
    QVariantMap properties{{u"description"_s, u"Start or stop dictation"_s}};
    if (m_wanted)
        properties.insert(u"preferred_trigger"_s, preferredTrigger(*m_wanted));
    return QVariant::fromValue(QList<PortalShortcut>{{shortcutId(), properties}});
}

void GlobalShortcutsHotKeyRegistration::setStatus(ClaimStatus status)
{
    // Equal statuses are not announced, so repeated read-backs with the same result do not wake
    // claim handlers.
    if (m_status == status)
        return;
    m_status = std::move(status);
    m_claimHandlers.call();
}

}
