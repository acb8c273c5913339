/*
 * Starts gnome-keyring-daemon with only its secrets component, on the given bus, in a temporary
 * home whose XDG folders it points at. It feeds a fresh random password for the new login keyring,
 * then polls with dbus-send until the "default" alias resolves to a collection. isReady() reports
 * whether that happened.
 */
#include "PrivateKeyring.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QUuid>

using namespace Qt::StringLiterals;

PrivateKeyring::PrivateKeyring(const QString &busAddress) : m_busAddress(busAddress)
{
    const QDir home(m_home.path());
    for (const char *folder : {"config", "data", "run"})
        home.mkpath(QString::fromLatin1(folder));
    // The runtime folder is made owner-only.
    QFile::setPermissions(home.filePath(u"run"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The environment starts empty, with only PATH copied, so the daemon sees no variable of the
    // user's session but those set here.
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"run"_s));
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    m_daemon.setProcessEnvironment(environment);
    // Both output channels go to keyring.log inside the throw-away home.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.setStandardOutputFile(home.filePath(u"keyring.log"_s));
    // --unlock reads the new login keyring's password from standard input.
    m_daemon.start(u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
    if (!m_daemon.waitForStarted())
        return;
    // A new password on each run; closing input marks its end for --unlock.
    m_daemon.write(QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    m_daemon.closeWriteChannel();
    // Ready only if the daemon is still running and answers within 20 s.
    m_ready = processEventsUntil([this] { return m_daemon.state() == QProcess::Running && answers(); }, 20000);
}

PrivateKeyring::~PrivateKeyring()
{
    stopProcess(m_daemon);
}

bool PrivateKeyring::answers() const
{
    QProcess probe;
    probe.start(u"dbus-send"_s, {u"--bus="_s + m_busAddress, u"--print-reply"_s, u"--dest=org.freedesktop.secrets"_s,
                                 u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service.ReadAlias"_s,
                                 u"string:default"_s});
    // Success needs a normal exit within 5 s and a reply naming a collection path.
    return probe.waitForFinished(5000) && probe.exitCode() == 0 && probe.readAllStandardOutput().contains("/collection/");
}
