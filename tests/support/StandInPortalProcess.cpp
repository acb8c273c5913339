#include "StandInPortalProcess.h"

#include "TestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {
const QString portalName = u"org.freedesktop.portal.Desktop"_s;
}

StandInPortalProcess::StandInPortalProcess(QString busAddress, QDBusConnection control)
    : m_busAddress(std::move(busAddress)), m_control(std::move(control))
{
    // stderr goes straight to the test's own stderr, while stdout stays with the QProcess.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

StandInPortalProcess::~StandInPortalProcess()
{
    stop();
}

bool StandInPortalProcess::start(const QStringList &options)
{
    m_process.start(QStringLiteral(VOXTREL_STAND_IN_PORTAL), QStringList{m_busAddress} + options);
    if (!m_process.waitForStarted())
        return false;
    // Waiting also ends when the process dies, and the name is checked once more, so a program
    // that exits before taking the name gives false.
    return processEventsUntil([this] { return nameIsOwned() || m_process.state() == QProcess::NotRunning; })
           && nameIsOwned();
}

bool StandInPortalProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.kill();
    m_process.waitForFinished();
    // The name can still show as owned just after the process ends, so this waits until it is
    // gone; a following start() then cannot mistake the old owner for the new one.
    return processEventsUntil([this] { return !nameIsOwned(); });
}

bool StandInPortalProcess::nameIsOwned() const
{
    return m_control.interface()->isServiceRegistered(portalName).value();
}

bool StandInPortalProcess::control(const QString &member, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalName, u"/org/freedesktop/portal/desktop"_s,
                                                       u"app.voxtrel.test.PortalControl"_s, member);
    call.setArguments(arguments);
    return m_control.call(call).type() == QDBusMessage::ReplyMessage;
}

QVariant StandInPortalProcess::ask(const QString &member, const QList<QVariant> &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(portalName, u"/org/freedesktop/portal/desktop"_s,
                                                       u"app.voxtrel.test.PortalControl"_s, member);
    call.setArguments(arguments);
    const QDBusMessage reply = m_control.call(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

QVariantMap StandInPortalProcess::status()
{
    return qdbus_cast<QVariantMap>(ask(u"Status"_s));
}
