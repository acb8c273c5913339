#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include <optional>

// The headless Wayland desktop that scripts/services/wayland.sh starts, for tests that run on it.
// Its clients run as the desktop's own user, through scripts/services/wayland-session.
namespace WaylandTestSession {

// Whether the test command started the desktop.
bool available();
// The compositor's socket as an absolute path, for a connection of the test's own.
QByteArray socketPath();
// Starts `command` as a client of the desktop, with `environment` (NAME=value words) and nothing
// else of this process's environment.
void start(QProcess &process, const QStringList &environment, const QStringList &command);
// Runs `command` as a client to its end, running this thread's event loop meanwhile (the program
// it talks to may be this very process); its standard output, or none when it failed or did not
// end within `timeoutMs`.
std::optional<QByteArray> run(const QStringList &command, int timeoutMs = 10000);

}
