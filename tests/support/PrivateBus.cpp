#include "PrivateBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <cstdio>

#include <signal.h>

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

    // The daemon forks once it listens and prints its address and process id; it complains on
    // stderr about resource limits it may not raise, which is harmless.
    const QByteArray command = "dbus-daemon --fork --print-address=1 --print-pid=1 --config-file='" +
                               QFile::encodeName(config) + "' 2>/dev/null";
    FILE *output = ::popen(command.constData(), "r");
    if (!output)
        return;
    char address[1024] = {};
    char pid[64] = {};
    const bool read = std::fgets(address, sizeof address, output) && std::fgets(pid, sizeof pid, output);
    ::pclose(output);
    if (!read)
        return;
    m_address = QString::fromUtf8(address).trimmed();
    m_pid = pid_t(QByteArray(pid).trimmed().toLong());
}

PrivateBus::~PrivateBus()
{
    for (const QString &connection : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(connection);
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // The daemon removes its socket as it ends; the folder goes only after that, or its removal
    // races the daemon's and leaves the folder behind. Not a child of this process: polled.
    QDeadlineTimer deadline(5000);
    while (::kill(m_pid, 0) == 0 && !deadline.hasExpired())
        QThread::msleep(5);
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    // Connection names are global to the process; a later bus must not get an earlier one's.
    const QString connection = name + u'@' + m_address;
    if (!m_connections.contains(connection))
        m_connections.append(connection);
    return QDBusConnection::connectToBus(m_address, connection);
}
