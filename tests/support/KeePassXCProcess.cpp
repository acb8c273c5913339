/*
 * Runs a real KeePassXC on a private D-Bus session as a Secret Service for tests. The constructor
 * checks the folder, bus and executable, builds an encrypted database from an XML template with
 * keepassxc-cli, writes a configuration, then starts KeePassXC and waits until its default
 * collection reads as unlocked. A failure leaves a description in m_problem and skips the
 * remaining steps. Afterwards the test drives the database over D-Bus, locking and unlocking it,
 * counting items and reading labels, all through one named control connection on the private bus.
 */
#include "KeePassXCProcess.h"

#include "TestSupport.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QRandomGenerator>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString secretsName = u"org.freedesktop.secrets"_s;
// Every call() goes through the bus connection opened under this name.
const QString controlConnection = u"keepassxc-control"_s;

// The database as KeePass XML: one empty root group, which the Secret Service exposes. The
// database's custom data names the exposed group; KeePassXC exposes nothing without it.
const char databaseXml[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<KeePassFile>
 <Meta>
  <Generator>Voxtrel tests</Generator>
  <DatabaseName>Voxtrel test</DatabaseName>
  <CustomData>
   <Item><Key>FDO_SECRETS_EXPOSED_GROUP</Key><Value>{00112233-4455-6677-8899-aabbccddeeff}</Value></Item>
  </CustomData>
 </Meta>
 <Root>
  <Group><UUID>ABEiM0RVZneImaq7zN3u/w==</UUID><Name>Root</Name></Group>
 </Root>
</KeePassFile>
)";

// Only what the Secret Service and a quiet start need; the rest stays KeePassXC's default. Its
// file watcher now and then took KeePassXC's own save of a new item for an outside change and
// reloaded the database, whose collection was gone meanwhile.
const char configuration[] = R"([General]
ConfigVersion=2
SingleInstance=false
RememberLastDatabases=false
OpenPreviousDatabasesOnStartup=false
AutoReloadOnChange=false

[GUI]
CheckForUpdates=false
ShowTrayIcon=false

[FdoSecrets]
Enabled=true
ShowNotification=false
ConfirmAccessItem=false
)";

// 24 lowercase letters, each drawn from a to z by the system random generator; it reaches the
// tools only through stdin and the openDatabase call.
QString randomPassword()
{
    QString password;
    for (int i = 0; i < 24; ++i)
        password += QChar(u'a' + QRandomGenerator::system()->bounded(26));
    return password;
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    // A short write counts as failure; the file is closed when QFile goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

}

KeePassXCProcess::KeePassXCProcess(const QString &display, PrivateBus &bus) : m_bus(bus), m_password(randomPassword())
{
    // Checks run in order and the first failure sets m_problem; start() runs only if both the
    // database and the configuration were written, and those steps set m_problem themselves.
    if (!m_folder.isValid())
        m_problem = u"no throw-away folder"_s;
    else if (m_bus.address().isEmpty())
        m_problem = u"the private bus did not start"_s;
    else if (QStandardPaths::findExecutable(u"keepassxc"_s).isEmpty())
        m_problem = u"keepassxc is missing: scripts/install-deps.sh test installs it"_s;
    else if (makeDatabase() && writeConfiguration())
        start(display);
}

KeePassXCProcess::~KeePassXCProcess()
{
    stopProcess(m_process);
}

// Must match the DatabaseName in the XML template.
QString KeePassXCProcess::databaseName()
{
    return u"Voxtrel test"_s;
}

bool KeePassXCProcess::makeDatabase()
{
    const QString xml = m_folder.filePath(u"database.xml"_s);
    if (!writeFile(xml, databaseXml)) {
        m_problem = u"could not write the database's XML"_s;
        return false;
    }
    // Merged channels let the failure message below include the tool's error output.
    QProcess cli;
    cli.setProcessChannelMode(QProcess::MergedChannels);
    // The password twice (entry and repetition); the shortest key derivation the tool allows.
    cli.start(u"keepassxc-cli"_s, {u"import"_s, u"--quiet"_s, u"--set-password"_s, u"--decryption-time"_s, u"100"_s,
                                   xml, m_folder.filePath(u"test.kdbx"_s)});
    cli.write((m_password + u'\n' + m_password + u'\n').toUtf8());
    // Closing stdin gives end of input, so a tool that wants more reads nothing rather than
    // waiting out the 30-second limit.
    cli.closeWriteChannel();
    // A timeout, a crash or a nonzero exit code all count as failure.
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit || cli.exitCode() != 0) {
        m_problem = u"keepassxc-cli import failed: "_s + QString::fromUtf8(cli.readAll());
        return false;
    }
    return true;
}

bool KeePassXCProcess::writeConfiguration()
{
    if (!writeFile(m_folder.filePath(u"keepassxc.ini"_s), configuration)) {
        m_problem = u"could not write KeePassXC's configuration"_s;
        return false;
    }
    return true;
}

void KeePassXCProcess::start(const QString &display)
{
    // A clean environment: the test's own (sanitizer options, an offscreen platform) is not
    // KeePassXC's, and its English texts are what the tests look for.
    QProcessEnvironment environment;
    // PATH is kept so the executables are found; HOME and every XDG folder point into the
    // throw-away folder, keeping KeePassXC's settings and data out of the user's.
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, m_folder.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, m_folder.filePath(u"config"_s));
    environment.insert(u"XDG_CACHE_HOME"_s, m_folder.filePath(u"cache"_s));
    environment.insert(u"XDG_DATA_HOME"_s, m_folder.filePath(u"data"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_folder.path());
    environment.insert(u"LANG"_s, u"C.UTF-8"_s);
    environment.insert(u"DISPLAY"_s, display);
    // Uses the X11 platform on the display the test passed in.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // KeePassXC registers its Secret Service and main window on the private bus, where call()
    // looks for them.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // The output file is read back if the process ends during start.
    m_process.setStandardOutputFile(m_folder.filePath(u"keepassxc.log"_s));
    m_process.start(u"keepassxc"_s, {u"--config"_s, m_folder.filePath(u"keepassxc.ini"_s), u"--pw-stdin"_s,
                                     m_folder.filePath(u"test.kdbx"_s)});
    if (!m_process.waitForStarted(10000)) {
        m_problem = u"keepassxc did not start: "_s + m_process.errorString();
        return;
    }
    // --pw-stdin makes KeePassXC read the database password from stdin.
    m_process.write((m_password + u'\n').toUtf8());
    m_process.closeWriteChannel();

    // Ready once the opened database is the default collection and reads as unlocked.
    QString lastProblem;
    // Stops early if the process ended, so a crash is not waited out for 20 seconds; isLocked()
    // returns false with a problem while no collection is found, so both must be clear.
    const bool ready = processEventsUntil(
        [&] {
            if (m_process.state() == QProcess::NotRunning)
                return true;
            QString problem;
            const bool unlocked = !isLocked(&problem) && problem.isEmpty();
            lastProblem = problem;
            return unlocked;
        },
        20000);
    if (m_process.state() == QProcess::NotRunning) {
        QFile log(m_folder.filePath(u"keepassxc.log"_s));
        // If the log cannot be opened, readAll() gives nothing and the message ends after the
        // colon.
        log.open(QIODevice::ReadOnly);
        m_problem = u"keepassxc ended at start: "_s + QString::fromUtf8(log.readAll());
        return;
    }
    // lastProblem holds the D-Bus error from the last check, empty if the collection was found but
    // stayed locked.
    if (!ready)
        m_problem = u"keepassxc did not serve its database: "_s + lastProblem;
}

QString KeePassXCProcess::collection(QString *problem)
{
    // The path found at start: KeePassXC drops the "default" alias for a while after a prompt
    // is dismissed, while the collection itself stays.
    if (!m_collection.isEmpty())
        return m_collection;
    // Asks the Secret Service which collection the default alias points to.
    const QDBusReply<QDBusObjectPath> alias =
        call(secretsName, u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"ReadAlias"_s,
             {u"default"_s});
    if (!alias.isValid()) {
        if (problem)
            *problem = alias.error().message();
        return {};
    }
    // The Secret Service answers with the root path when no collection has that alias.
    if (alias.value().path() == u"/"_s) {
        if (problem)
            *problem = u"no default collection"_s;
        return {};
    }
    // Cached for later calls; after a failed lookup nothing is cached and the next call asks
    // again.
    m_collection = alias.value().path();
    return m_collection;
}

bool KeePassXCProcess::isLocked(QString *problem)
{
    const QString path = collection(problem);
    // No collection reads as not locked; callers tell the cases apart by the problem text.
    if (path.isEmpty())
        return false;
    const QDBusReply<QDBusVariant> locked = call(secretsName, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                                 {u"org.freedesktop.Secret.Collection"_s, u"Locked"_s});
    if (!locked.isValid()) {
        if (problem)
            *problem = locked.error().message();
        return false;
    }
    // The property arrives wrapped in a D-Bus variant and is unwrapped before conversion.
    return locked.value().variant().toBool();
}

QDBusMessage KeePassXCProcess::call(const QString &destination, const QString &path, const QString &interface,
                                    const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(destination, path, interface, method);
    message.setArguments(arguments);
    // A blocking call; a failure comes back as an error message, not as an exception.
    return m_bus.connect(controlConnection).call(message);
}

QString KeePassXCProcess::callMainWindow(const QString &method, const QVariantList &arguments)
{
    const QDBusMessage reply = call(u"org.keepassxc.KeePassXC.MainWindow"_s, u"/keepassxc"_s,
                                    u"org.keepassxc.KeePassXC.MainWindow"_s, method, arguments);
    // Empty on success, otherwise the D-Bus error text.
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
}

QString KeePassXCProcess::waitForLockState(bool locked)
{
    QString problem;
    const bool reached = processEventsUntil([&] {
        // Cleared each round so a problem that has gone away does not outlive it.
        problem.clear();
        return isLocked(&problem) == locked && problem.isEmpty();
    });
    if (reached)
        return {};
    // Reports the last D-Bus problem if there was one; otherwise the state simply never changed
    // within the wait.
    return problem.isEmpty() ? (locked ? u"the database stayed unlocked"_s : u"the database stayed locked"_s)
                             : problem;
}

qsizetype KeePassXCProcess::itemCount()
{
    const QString path = collection();
    if (path.isEmpty())
        return -1;
    const QDBusMessage items = call(secretsName, path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                    {u"org.freedesktop.Secret.Collection"_s, u"Items"_s});
    // -1 marks no collection or a failed lookup.
    if (items.type() != QDBusMessage::ReplyMessage || items.arguments().isEmpty())
        return -1;
    // The property arrives as a D-Bus variant holding a list of object paths.
    const QVariant value = qvariant_cast<QDBusVariant>(items.arguments().constFirst()).variant();
    return qdbus_cast<QList<QDBusObjectPath>>(value).size();
}

QString KeePassXCProcess::lockDatabase()
{
    // Remembered so unlockDatabase() can wait until the same number of items is published again.
    m_itemsBeforeLock = itemCount();
    if (QString problem = callMainWindow(u"lockAllDatabases"_s, {}); !problem.isEmpty())
        return problem;
    return waitForLockState(true);
}

QString KeePassXCProcess::unlockDatabase()
{
    // Opening the file that is already open unlocks its tab with the password given.
    if (QString problem = callMainWindow(u"openDatabase"_s, {m_folder.filePath(u"test.kdbx"_s), m_password});
        !problem.isEmpty())
        return problem;
    if (QString problem = waitForLockState(false); !problem.isEmpty())
        return problem;
    // KeePassXC reports the collection unlocked before it has published its items again.
    if (!processEventsUntil([&] { return itemCount() == m_itemsBeforeLock; }))
        return u"the items did not come back after unlocking"_s;
    return {};
}

QStringList KeePassXCProcess::itemLabels(const QString &service, const QString &account)
{
    // Lets the QMap be marshalled as a D-Bus string dictionary; repeating the registration on each
    // call does no harm.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    const QMap<QString, QString> attributes{{u"service"_s, service}, {u"account"_s, account}};
    const QDBusMessage found = call(secretsName, u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s,
                                    u"SearchItems"_s, {QVariant::fromValue(attributes)});
    QStringList labels;
    // SearchItems replies with two path lists, unlocked and locked items; any other shape is
    // reported as one marker label.
    if (found.type() != QDBusMessage::ReplyMessage || found.arguments().size() != 2)
        return {u"<search failed: "_s + found.errorMessage() + u'>'};
    // Labels from both lists are collected, unlocked ones first.
    for (const QVariant &group : found.arguments()) {
        for (const QDBusObjectPath &item : qdbus_cast<QList<QDBusObjectPath>>(group)) {
            const QDBusReply<QDBusVariant> label = call(secretsName, item.path(), u"org.freedesktop.DBus.Properties"_s,
                                                        u"Get"_s, {u"org.freedesktop.Secret.Item"_s, u"Label"_s});
            // An unreadable label is kept as a marker so the count still matches the items found.
            labels.append(label.isValid() ? label.value().variant().toString() : u"<unreadable>"_s);
        }
    }
    return labels;
}
