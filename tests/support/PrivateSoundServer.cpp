/*
 * Creates a temporary folder and starts either the PipeWire session script or a PulseAudio daemon
 * with its socket inside it. It waits for `pactl info` to succeed on that socket, then runs each
 * setup command in order. Every control step goes through pactl with --server set to this socket,
 * never the user's own server. m_ready is set only once every setup command has succeeded.
 */
#include "PrivateSoundServer.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
// Under scripts/test.sh the run's own throw-away folder, else the system's.
QString folderTemplate()
{
    const QString runtime = qEnvironmentVariable("VOXTREL_TEST_RUNTIME");
    // QTemporaryDir replaces the trailing Xs with a unique name.
    return QDir(runtime.isEmpty() ? QDir::tempPath() : runtime).filePath(u"sound-XXXXXX"_s);
}
}

PrivateSoundServer::PrivateSoundServer(SoundServer kind, const QStringList &setup)
    : m_kind(kind), m_dir(folderTemplate())
{
    const QDir root(m_dir.path());
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.setStandardOutputFile(QProcess::nullDevice());
    if (kind == SoundServer::pipeWire) {
        // PipeWire's Pulse server listens under run/pulse in the folder; the session script, named
        // by VOXTREL_TEST_PIPEWIRE_SESSION, gets the folder as its argument.
        m_socket = root.filePath(u"run/pulse/native"_s);
        m_daemon.start(qEnvironmentVariable("VOXTREL_TEST_PIPEWIRE_SESSION"), {root.path()});
    } else {
        startPulseAudio(root.path());
    }
    m_daemon.waitForStarted();
    // Polls up to 20 s until the server answers; on timeout, m_ready stays false.
    if (!processEventsUntil([this] { return pactl({u"info"_s}); }, 20000))
        return;
    for (const QString &command : setup) {
        // Each command is split on single spaces, so an argument cannot contain one; the first
        // command that fails ends setup.
        if (!pactl(command.split(u' ')))
            return;
    }
    m_ready = true;
}

PrivateSoundServer::~PrivateSoundServer()
{
    // The PipeWire session stops its three processes on SIGTERM.
    stopProcess(m_daemon, 10000);
}

bool PrivateSoundServer::pactl(const QStringList &arguments, QByteArray *output) const
{
    QProcess process;
    process.start(u"pactl"_s, QStringList{u"--server="_s + QString::fromLocal8Bit(address())} + arguments);
    // Fails on a 10 s timeout, a crash or a nonzero exit; `output` is filled only on success.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

void PrivateSoundServer::kill()
{
    // PulseAudio is the child process itself.
    if (m_kind == SoundServer::pulseAudio) {
        m_daemon.kill();
        m_daemon.waitForFinished();
        return;
    }
    // For PipeWire, the child is the session script, so the Pulse server's own pid is read from
    // its pid file; a missing or unreadable file gives 0 and no signal.
    QFile pidFile(QDir(m_dir.path()).filePath(u"run/pulse/pid"_s));
    const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    if (pid > 0)
        ::kill(pid_t(pid), SIGKILL);
}

void PrivateSoundServer::startPulseAudio(const QString &rootPath)
{
    const QDir root(rootPath);
    for (const char *folder : {"home", "config", "run"})
        root.mkpath(QString::fromLatin1(folder));
    m_socket = root.filePath(u"native"_s);
    QFile script(root.filePath(u"server.pa"_s));
    if (!script.open(QIODevice::WriteOnly))
        return;
    // The script loads only the native protocol, with anonymous access, at the folder's socket; -n
    // skips the default script.
    script.write("load-module module-native-protocol-unix auth-anonymous=1 socket=" + m_socket.toLocal8Bit() + '\n');
    script.close();

    // An empty environment with PATH and folders inside the throw-away root keeps the daemon off
    // the user's configuration and runtime folders.
    QProcessEnvironment environment;
    environment.insert(u"PATH"_s, qEnvironmentVariable("PATH"));
    environment.insert(u"HOME"_s, root.filePath(u"home"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, root.filePath(u"config"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, root.filePath(u"run"_s));
    m_daemon.setProcessEnvironment(environment);
    // The daemon stays in the foreground, never exits when idle, writes no pid file and logs to a
    // file in the folder.
    m_daemon.start(u"pulseaudio"_s,
                   {u"-n"_s, u"-F"_s, script.fileName(), u"--daemonize=no"_s, u"--exit-idle-time=-1"_s,
                    u"--system=false"_s, u"--realtime=no"_s, u"--high-priority=no"_s, u"--use-pid-file=no"_s,
                    u"--log-target=file:"_s + root.filePath(u"pulseaudio.log"_s)});
}
