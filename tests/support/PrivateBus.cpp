#include "PrivateBus.h"

#include <QFile>

using namespace Qt::StringLiterals;

PrivateBus::PrivateBus()
{
    const QString config = m_folder.filePath(u"bus.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s.arg(m_folder.filePath(u"bus.socket"_s))
                   .toUtf8());
    file.close();

    // It complains about resource limits it may not raise as an ordinary user; nothing else.
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    m_daemon.start(u"dbus-daemon"_s, {u"--config-file=%1"_s.arg(config), u"--nofork"_s, u"--print-address=1"_s});
    if (!m_daemon.waitForStarted(5000))
        return;
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000))
            return;
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString &connection : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(connection);
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000))
        m_daemon.kill();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    // Connection names are global to the process; a later bus must not get an earlier one's.
    const QString connection = name + u'@' + m_address;
    if (!m_connections.contains(connection))
        m_connections.append(connection);
    return QDBusConnection::connectToBus(m_address, connection);
}
