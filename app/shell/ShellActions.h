#pragma once

#include <QAction>
#include <QObject>

#include <memory>

class QMenu;
class QMenuBar;
class QWidget;

// Every command of the shell with its text and keyboard shortcut, and the menus they sit in.
// One action may sit in several places: Quit is in the tray menu, the application menu and the
// window. The owner connects what they do.
class ShellActions final : public QObject
{
    Q_OBJECT

public:
    explicit ShellActions(QObject *parent = nullptr);
    ~ShellActions() override;

    // The tray menu's: the status line (shown disabled; the tray retitles it) and the commands.
    QAction &statusLine() { return m_statusLine; }
    QAction &open() { return m_open; }
    QAction &toggle() { return m_toggle; }
    QAction &copyLastTranscript() { return m_copyLastTranscript; }
    // The application menu's; Quit is also the tray menu's last item.
    QAction &about() { return m_about; }
    QAction &settings() { return m_settings; }
    QAction &hide() { return m_hide; }
    QAction &quit() { return m_quit; }

    // Retitles the start/stop item with the shortcut: the text, three spaces, the title.
    void showShortcut(const QString &shortcutTitle);

    // The tray's menu: status line, separator, Open, Start / stop, Copy, separator, Quit.
    std::unique_ptr<QMenu> makeTrayMenu();
    // The application menu and an Edit menu whose commands go to the focused text field, for
    // desktops with a global menu bar; `window` gets the menu bar and the application menu's
    // shortcuts. Where the desktop has no global menu bar, the window shows none of its own.
    QMenuBar *attachMenuBar(QWidget &window);

private:
    QAction *editAction(const QString &text, QKeySequence::StandardKey key, const char *slot);

    QAction m_statusLine;
    QAction m_open;
    QAction m_toggle;
    QAction m_copyLastTranscript;
    QAction m_about;
    QAction m_settings;
    QAction m_hide;
    QAction m_quit;
};
