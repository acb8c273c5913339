#include "RemoteDesktopKeyboard.h"

#include "PortalNames.h"
#include "PortalRequest.h"
#include "TestSupport.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using platform::portal::PortalRequest;

namespace {
const QString remoteDesktop = u"org.freedesktop.portal.RemoteDesktop"_s;
}

RemoteDesktopKeyboard::RemoteDesktopKeyboard(QDBusConnection bus) : m_bus(std::move(bus)) {}

RemoteDesktopKeyboard::~RemoteDesktopKeyboard()
{
    if (!m_session.isEmpty())
        m_bus.call(QDBusMessage::createMethodCall(platform::portal::desktopService(), m_session,
                                                  platform::portal::sessionInterface(), u"Close"_s));
}

bool RemoteDesktopKeyboard::request(const QString &method, const QList<QVariant> &arguments, QVariantMap *results)
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::portal::desktopService(),
                                                       platform::portal::desktopPath(), remoteDesktop, method);
    call.setArguments(arguments);
    std::optional<PortalRequest::Answer> answer;
    QObject context;
    PortalRequest request(m_bus, call, m_clock, 10s, &context, [&](const PortalRequest::Answer &a) { answer = a; });
    processEventsUntil([&] { return answer.has_value(); }, 15000);
    if (!answer || answer->outcome != PortalRequest::Outcome::success)
        return false;
    if (results)
        *results = answer->results;
    return true;
}

bool RemoteDesktopKeyboard::start()
{
    QVariantMap created;
    if (!request(u"CreateSession"_s, {QVariantMap{{u"session_handle_token"_s, PortalRequest::newToken()}}}, &created))
        return false;
    m_session = created.value(u"session_handle"_s).toString();
    const QDBusObjectPath session(m_session);
    constexpr uint keyboard = 1;
    return request(u"SelectDevices"_s, {QVariant::fromValue(session), QVariantMap{{u"types"_s, keyboard}}})
           && request(u"Start"_s, {QVariant::fromValue(session), QString(), QVariantMap()});
}

bool RemoteDesktopKeyboard::key(quint32 keysym, bool pressed)
{
    QDBusMessage call = QDBusMessage::createMethodCall(platform::portal::desktopService(),
                                                       platform::portal::desktopPath(), remoteDesktop,
                                                       u"NotifyKeyboardKeysym"_s);
    call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariantMap() << int(keysym) << uint(pressed ? 1 : 0);
    return m_bus.call(call).type() == QDBusMessage::ReplyMessage;
}
