#pragma once

#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>
#include <vector>

// The paste-target helper program (tests/helpers/PasteTarget.cpp) running on a display: a window
// with a focused line edit that reports every change of its text.
class PasteTargetProcess
{
public:
    struct Options
    {
        QString title = QStringLiteral("Paste target");
        bool withoutWmPid = false;
        bool asTerminal = false; // keys and window class of GNOME Terminal
        QString windowClass = {}; // in place of the usual one
        bool holdsPseudoTerminal = false;
        // A Wayland compositor's runtime folder (KWin's test desktop): `display` is then its
        // socket's name there.
        QString waylandRuntime = {};
        // A native client of the test Wayland desktop (WaylandTestSession) instead of an X one.
        bool onWayland = false;
        bool reportKeys = false; // keyEvents() then lists the line edit's key events
    };

    // One key event of the line edit, in Qt's words.
    struct KeyEvent
    {
        bool press;
        int key;
        int modifiers;
    };

    // Starts the program and waits until its window is active; started() tells whether it did.
    PasteTargetProcess(const QString &display, Options options);
    PasteTargetProcess(const QString &display) : PasteTargetProcess(display, Options{}) {}
    ~PasteTargetProcess();

    bool started() const { return m_windowId != 0; }
    qint64 processId() const { return m_process.processId(); }
    quint32 windowId() const { return m_windowId; }

    // The line edit's text as last reported, and how many changes were reported.
    QString text();
    int changes();
    // When the text last changed, on std::chrono::steady_clock.
    std::chrono::steady_clock::time_point changedAt();
    // Runs the event loop until the text is `expected`; false after `timeoutMs`.
    bool waitForText(const QString &expected, int timeoutMs = 5000);
    std::vector<KeyEvent> keyEvents();
    // The desktop clipboard's text as this program reads it from the X server.
    std::optional<QString> clipboard();

    void clear();
    // Ends the program at once, as a crash would.
    void kill();

private:
    void readReports();
    void command(const QByteArray &line);

    QProcess m_process;
    QByteArray m_pending;
    quint32 m_windowId = 0;
    QString m_text;
    int m_changes = 0;
    std::chrono::steady_clock::time_point m_changedAt;
    std::optional<QString> m_clipboard;
    std::vector<KeyEvent> m_keyEvents;
};
