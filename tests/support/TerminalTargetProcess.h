#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

namespace platform {
class X11Connection;
}

// A real terminal emulator to paste into: xterm running a command that writes every byte it
// receives to a file, in raw mode so that nothing waits for a line end.
class TerminalTargetProcess
{
public:
    // Starts xterm and waits until its window is the active one; started() tells whether it did.
    TerminalTargetProcess(const QString &display, platform::X11Connection &connection);
    ~TerminalTargetProcess();

    bool started() const { return m_window != XCB_WINDOW_NONE; }
    qint64 processId() const { return m_process.processId(); }
    xcb_window_t windowId() const { return m_window; }
    // What the command in the terminal has received so far, as UTF-8.
    QString received() const;
    // Ends xterm at once, as a crash would.
    void kill();

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};
