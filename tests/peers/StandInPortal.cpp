// A stand-in for xdg-desktop-portal on a test's private session bus: it owns
// org.freedesktop.portal.Desktop and speaks the GlobalShortcuts interface, version 1, as its
// published description has it (CreateSession, BindShortcuts, ListShortcuts; the Activated,
// Deactivated and ShortcutsChanged signals; Request objects answering through Response with 0,
// 1 or 2; Session.Close), optionally org.freedesktop.host.portal.Registry, and a control
// interface, app.voxtrel.test.PortalControl, through which a test presses and releases a
// shortcut, makes the desktop refuse or stay silent, and rebinds a shortcut to other keys.
// Vanishing and coming back are the test ending and restarting the process.
//
// Usage: StandInPortal <bus address> [--version N] [--shortcuts-from create|bind] [--registry]
//                      [--remote-desktop N] [--clipboard N]
//   --version 0          no GlobalShortcuts interface at all
//   --shortcuts-from     where the shortcuts are taken from: CreateSession's options (as KDE
//                        Plasma 5.27 does, ignoring BindShortcuts' list) or BindShortcuts' list
//   --registry           offers org.freedesktop.host.portal.Registry, which must come first
//   --remote-desktop N   offers RemoteDesktop version N (StandInRemoteDesktop.h), none by default
//   --clipboard N        with it, offers Clipboard version N
#include "StandInPortalBus.h"
#include "StandInRemoteDesktop.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QHash>
#include <QSet>

#include <cstdio>

using namespace Qt::StringLiterals;

struct StandInShortcut
{
    QString id;
    QVariantMap properties;
};
Q_DECLARE_METATYPE(StandInShortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const StandInShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StandInShortcut &shortcut)
{
    // Reads the fields in the order operator<< wrote them; any other order would misread the
    // stream.
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {
using standin::controlInterface;
using standin::desktopPath;
using standin::mapAt;
using standin::senderElement;
using standin::silent;
const QString shortcutsInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString registryInterface = u"org.freedesktop.host.portal.Registry"_s;

// A list from a received message is still marshalled and needs qdbus_cast. A QVariant built
// locally already holds the list. An absent value gives an empty list.
QList<StandInShortcut> shortcutsFrom(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QList<StandInShortcut>>(value.value<QDBusArgument>());
    return value.value<QList<StandInShortcut>>();
}

// "CTRL+ALT+space" as a desktop would describe it to the user: "Ctrl+Alt+Space".
QString describe(const QString &trigger)
{
    // Known modifiers map to their display names, and any other key is capitalised on its first
    // letter. For example, "CTRL+ALT+space" splits into CTRL, ALT and space and is joined back as
    // "Ctrl+Alt+Space". Empty parts such as those from "a++b" are dropped.
    static const QHash<QString, QString> names{
        {u"CTRL"_s, u"Ctrl"_s}, {u"ALT"_s, u"Alt"_s}, {u"SHIFT"_s, u"Shift"_s}, {u"LOGO"_s, u"Meta"_s}};
    QStringList keys;
    for (const QString &key : trigger.split(u'+', Qt::SkipEmptyParts))
        keys << names.value(key, key.left(1).toUpper() + key.mid(1));
    return keys.join(u'+');
}

class StandInPortal final : public QDBusVirtualObject
{
public:
    StandInPortal(QDBusConnection bus, uint version, bool shortcutsFromCreate, bool registry,
                  StandInRemoteDesktop &remoteDesktop)
        : m_bus(std::move(bus)), m_version(version), m_fromCreate(shortcutsFromCreate), m_registry(registry),
          m_remoteDesktop(remoteDesktop)
    {
    }

    // No introspection data is offered, so callers must already know the interfaces.
    QString introspect(const QString &) const override { return {}; }

    // Every branch sends its own reply, error or answer and returns true, so every call under the
    // desktop path counts as handled.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString interface = message.interface();
        const QString member = message.member();
        const QString sender = message.service();
        if (interface == controlInterface)
            return m_remoteDesktop.control(message) || control(message);
        // Register succeeds only before the caller's first other call; m_called is filled just
        // below.
        if (interface == registryInterface && m_registry && member == u"Register"_s) {
            if (m_called.contains(sender))
                return fail(message, u"org.freedesktop.portal.Error.Failed"_s, u"Registered too late"_s);
            m_appIds.insert(sender, message.arguments().value(0).toString());
            return reply(message, {});
        }
        // Every call except those on Request objects makes a later Register too late, including
        // Properties.Get and Session.Close.
        if (interface != u"org.freedesktop.portal.Request"_s)
            m_called.insert(sender);
        if (interface == u"org.freedesktop.DBus.Properties"_s && member == u"Get"_s) {
            if (const uint version = m_remoteDesktop.versionOf(message.arguments().value(0).toString()))
                return reply(message, {QVariant::fromValue(QDBusVariant(version))});
            if (m_version == 0 || message.arguments().value(0).toString() != shortcutsInterface)
                return fail(message, u"org.freedesktop.DBus.Error.UnknownInterface"_s, u"No such interface"_s);
            return reply(message, {QVariant::fromValue(QDBusVariant(m_version))});
        }
        // With version 0, GlobalShortcuts calls fall through to the remote-desktop handler and
        // then to the UnknownMethod error.
        if (interface == shortcutsInterface && m_version > 0) {
            if (member == u"CreateSession"_s)
                return createSession(message);
            if (member == u"BindShortcuts"_s)
                return bindShortcuts(message);
            if (member == u"ListShortcuts"_s)
                return listShortcuts(message);
        }
        if (m_remoteDesktop.handle(message))
            return true;
        if (interface == u"org.freedesktop.portal.Session"_s && member == u"Close"_s) {
            if (m_remoteDesktop.closeSession(message))
                return true;
            m_sessions.remove(message.path());
            ++m_closes;
            return reply(message, {});
        }
        if (interface == u"org.freedesktop.portal.Request"_s && member == u"Close"_s)
            return reply(message, {});
        return fail(message, u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"Not offered here"_s);
    }

private:
    struct Session
    {
        // The unique bus name of the creator; targeted signals for the session go only to it.
        QString owner;
        QList<StandInShortcut> shortcuts;
    };

    bool reply(const QDBusMessage &message, const QList<QVariant> &arguments)
    {
        return standin::reply(m_bus, message, arguments);
    }
    bool fail(const QDBusMessage &message, const QString &name, const QString &text)
    {
        return standin::fail(m_bus, message, name, text);
    }
    bool answer(const QDBusMessage &message, const QVariantMap &options, uint code, const QVariantMap &results)
    {
        return standin::answer(m_bus, message, options, code, results);
    }

    bool createSession(const QDBusMessage &message)
    {
        const QVariantMap options = mapAt(message, 0);
        // For example, sender ":1.42" with token "s1" gives
        // "/org/freedesktop/portal/desktop/session/1_42/s1". A second create with the same sender
        // and token replaces the first session.
        const QString path = desktopPath + u"/session/"_s + senderElement(message.service()) + u'/'
                             + options.value(u"session_handle_token"_s).toString();
        Session session{message.service(), {}};
        if (m_fromCreate)
            session.shortcuts = bound(shortcutsFrom(options.value(u"shortcuts"_s)));
        m_sessions.insert(path, session);
        ++m_creates;
        // Holds the app id this caller registered beforehand, or an empty string if it never
        // registered.
        m_appIdAtCreate = m_appIds.value(message.service());
        // Creation always succeeds, whatever the control interface's answer code is.
        return answer(message, options, 0, {{u"session_handle"_s, path}});
    }

    bool bindShortcuts(const QDBusMessage &message)
    {
        const QList<QVariant> arguments = message.arguments();
        // The arguments are the session path, the shortcut list and the parent window, with
        // options at index 3.
        const QString path = arguments.value(0).value<QDBusObjectPath>().path();
        const QVariantMap options = mapAt(message, 3);
        if (!m_sessions.contains(path))
            return fail(message, u"org.freedesktop.portal.Error.NotFound"_s, u"No such session"_s);
        ++m_binds;
        const QList<StandInShortcut> asked = shortcutsFrom(arguments.value(1));
        // The first shortcut's preferred trigger is recorded before the answer code is checked, so
        // it is kept even for a refused or silent bind.
        if (!asked.isEmpty())
            m_lastPreferred = asked.constFirst().properties.value(u"preferred_trigger"_s).toString();
        // A nonzero code (1, 2, or silent) leaves the session's shortcuts as they were.
        if (m_answer != 0)
            return answer(message, options, m_answer, {});
        Session &session = m_sessions[path];
        // In create mode the shortcuts taken at CreateSession stay, and this list is ignored.
        if (!m_fromCreate)
            session.shortcuts = bound(asked);
        return answer(message, options, 0, {{u"shortcuts"_s, QVariant::fromValue(session.shortcuts)}});
    }

    bool listShortcuts(const QDBusMessage &message)
    {
        const QString path = message.arguments().value(0).value<QDBusObjectPath>().path();
        const QVariantMap options = mapAt(message, 1);
        if (!m_sessions.contains(path))
            return fail(message, u"org.freedesktop.portal.Error.NotFound"_s, u"No such session"_s);
        // Returns the session's current list, including any trigger text a Rebind has set.
        return answer(message, options, 0, {{u"shortcuts"_s, QVariant::fromValue(m_sessions[path].shortcuts)}});
    }

    // The shortcuts as this desktop binds them: the preferred trigger, or what it was told to bind.
    QList<StandInShortcut> bound(const QList<StandInShortcut> &asked) const
    {
        // Only the description is kept from each shortcut's properties. The trigger text is
        // m_bindAs when set; otherwise it is the described preferred trigger, so "CTRL+space"
        // becomes "Ctrl+Space".
        QList<StandInShortcut> shortcuts;
        for (const StandInShortcut &shortcut : asked) {
            const QString preferred = shortcut.properties.value(u"preferred_trigger"_s).toString();
            shortcuts.append({shortcut.id,
                              {{u"description"_s, shortcut.properties.value(u"description"_s)},
                               {u"trigger_description"_s, m_bindAs.isEmpty() ? describe(preferred) : m_bindAs}}});
        }
        return shortcuts;
    }

    void emitForSessions(const QString &member, const QString &id)
    {
        for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
            // Only sessions that hold this id get the signal; an unknown id sends nothing,
            // although the control call is still answered.
            const bool has = std::any_of(session->shortcuts.cbegin(), session->shortcuts.cend(),
                                         [&](const StandInShortcut &shortcut) { return shortcut.id == id; });
            if (!has)
                continue;
            QDBusMessage signal = QDBusMessage::createTargetedSignal(session->owner, desktopPath, shortcutsInterface, member);
            // The arguments are the session path, the shortcut id, the time in milliseconds since
            // the epoch, and empty options.
            signal << QVariant::fromValue(QDBusObjectPath(session.key())) << id
                   << qulonglong(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
            m_bus.send(signal);
        }
    }

    bool control(const QDBusMessage &message)
    {
        const QString member = message.member();
        const QList<QVariant> arguments = message.arguments();
        if (member == u"Press"_s || member == u"Release"_s) {
            emitForSessions(member == u"Press"_s ? u"Activated"_s : u"Deactivated"_s, arguments.value(0).toString());
            return reply(message, {});
        }
        if (member == u"Answer"_s) {
            // The code stays in force for every later bind until it is changed; 0 binds normally.
            m_answer = arguments.value(0).toUInt();
            return reply(message, {});
        }
        if (member == u"BindAs"_s) {
            // This affects only binds from now on. Shortcuts that are already bound keep their
            // text until a Rebind.
            m_bindAs = arguments.value(0).toString();
            return reply(message, {});
        }
        if (member == u"Rebind"_s) {
            // The user changes the keys in the desktop's settings.
            for (auto session = m_sessions.begin(); session != m_sessions.end(); ++session) {
                for (StandInShortcut &shortcut : session->shortcuts)
                    shortcut.properties.insert(u"trigger_description"_s, arguments.value(0).toString());
                QDBusMessage signal = QDBusMessage::createTargetedSignal(session->owner, desktopPath, shortcutsInterface,
                                                                         u"ShortcutsChanged"_s);
                signal << QVariant::fromValue(QDBusObjectPath(session.key())) << QVariant::fromValue(session->shortcuts);
                m_bus.send(signal);
            }
            return reply(message, {});
        }
        if (member == u"Status"_s) {
            QVariantMap status{{u"sessions"_s, int(m_sessions.size())}, {u"creates"_s, m_creates},
                               {u"binds"_s, m_binds},   {u"closes"_s, m_closes},
                               {u"lastPreferred"_s, m_lastPreferred}, {u"appIdAtCreate"_s, m_appIdAtCreate}};
            m_remoteDesktop.addStatus(status);
            return reply(message, {status});
        }
        // The error text names the unknown member.
        return fail(message, u"org.freedesktop.DBus.Error.UnknownMethod"_s, member);
    }

    QDBusConnection m_bus;
    const uint m_version;
    const bool m_fromCreate;
    const bool m_registry;
    StandInRemoteDesktop &m_remoteDesktop;
    QHash<QString, Session> m_sessions; // by path
    QHash<QString, QString> m_appIds;   // by caller
    // Register after any of these callers' calls is refused.
    QSet<QString> m_called;             // callers that made a call other than Register
    uint m_answer = 0;
    QString m_bindAs;
    int m_creates = 0;
    int m_binds = 0;
    int m_closes = 0;
    QString m_lastPreferred;
    QString m_appIdAtCreate;
};
}

// A flag's value is the argument after it. A missing or non-numeric value reads as 0 through
// toUInt.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<StandInShortcut>();
    qDBusRegisterMetaType<QList<StandInShortcut>>();
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: StandInPortal <bus address> [--version N] [--shortcuts-from create|bind] [--registry] "
                   "[--remote-desktop N] [--clipboard N]\n", stderr);
        return 2;
    }
    const qsizetype versionAt = arguments.indexOf(u"--version"_s);
    // An index above 0 is required because index 0 is the program itself. Without the flag,
    // version 1 is offered.
    const uint version = versionAt > 0 ? arguments.value(versionAt + 1).toUInt() : 1;
    const qsizetype fromAt = arguments.indexOf(u"--shortcuts-from"_s);
    // A missing value or any value other than "create" means the shortcuts come from
    // BindShortcuts.
    const bool fromCreate = fromAt > 0 && arguments.value(fromAt + 1) == u"create"_s;

    const qsizetype remoteDesktopAt = arguments.indexOf(u"--remote-desktop"_s);
    const uint remoteDesktopVersion = remoteDesktopAt > 0 ? arguments.value(remoteDesktopAt + 1).toUInt() : 0;
    const qsizetype clipboardAt = arguments.indexOf(u"--clipboard"_s);
    const uint clipboardVersion = clipboardAt > 0 ? arguments.value(clipboardAt + 1).toUInt() : 0;

    // Named connection "portal" to the private bus whose address is the first argument.
    QDBusConnection bus = QDBusConnection::connectToBus(arguments.at(1), u"portal"_s);
    StandInRemoteDesktop remoteDesktop(bus, remoteDesktopVersion, clipboardVersion);
    StandInPortal portal(bus, version, fromCreate, arguments.contains(u"--registry"_s), remoteDesktop);
    // SubPath makes the session and request paths beneath the desktop path reach handleMessage.
    // The object is registered before the name is taken, so a client that waits for the name finds
    // the handler already in place.
    if (!bus.registerVirtualObject(desktopPath, &portal, QDBusConnection::SubPath)
        || !bus.registerService(u"org.freedesktop.portal.Desktop"_s)) {
        std::fputs("StandInPortal: could not take the portal's name\n", stderr);
        // Exit code 1 when the portal cannot be set up; 2 is kept for a usage error.
        return 1;
    }
    return app.exec();
}
