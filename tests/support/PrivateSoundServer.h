#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

enum class SoundServer { pulseAudio, pipeWire };

// A sound server of the test's own in a throw-away folder: a PulseAudio daemon, or PipeWire with
// WirePlumber and its Pulse server (scripts/services/pipewire-session). It starts with no device
// but the fallback sink the server may add by itself; `setup` are pactl commands ("load-module …",
// "set-default-source …") that give it its devices, as a desktop's configuration would.
class PrivateSoundServer
{
public:
    PrivateSoundServer(SoundServer kind, const QStringList &setup);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer &) = delete;
    PrivateSoundServer &operator=(const PrivateSoundServer &) = delete;

    QByteArray address() const { return "unix:" + m_socket.toLocal8Bit(); }
    // The throw-away folder of the server, removed when the object goes.
    QString folder() const { return m_dir.path(); }
    // Running, with every setup command done.
    bool isReady() const { return m_ready && m_daemon.state() == QProcess::Running; }

    bool pactl(const QStringList &arguments, QByteArray *output = nullptr) const;
    // Kills the server the program talks to, as a crash would.
    void kill();

private:
    void startPulseAudio(const QString &root);

    SoundServer m_kind;
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_daemon;
    bool m_ready = false;
};
