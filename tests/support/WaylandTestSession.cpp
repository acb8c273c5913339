/*
 * Runs clients of the test Wayland desktop through the command named by
 * VOXTREL_TEST_WAYLAND_SESSION. That command takes the environment words first, then the client's
 * command.
 */
#include "WaylandTestSession.h"

#include "TestSupport.h"

using namespace Qt::StringLiterals;

namespace WaylandTestSession {

bool available()
{
    return qEnvironmentVariableIsSet("VOXTREL_TEST_WAYLAND_SESSION");
}

QByteArray socketPath()
{
    const QByteArray display = qgetenv("VOXTREL_TEST_WAYLAND_DISPLAY");
    // Without a display name, the socket defaults to wayland-1 in the runtime folder.
    return qgetenv("VOXTREL_TEST_WAYLAND_RUNTIME") + '/' + (display.isEmpty() ? QByteArray("wayland-1") : display);
}

void start(QProcess &process, const QStringList &environment, const QStringList &command)
{
    process.start(qEnvironmentVariable("VOXTREL_TEST_WAYLAND_SESSION"), environment + command);
}

std::optional<QByteArray> run(const QStringList &command, int timeoutMs)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    start(process, {}, command);
    QByteArray output;
    const bool ended = processEventsUntil(
        [&] {
            // Reading output every round keeps the pipe from filling up and stalling the client.
            output += process.readAllStandardOutput();
            return process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!ended) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    // Picks up what the client wrote just before it ended.
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

}
