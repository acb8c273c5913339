#pragma once

#include "DictationIndicator.h"
#include "DictationShortcut.h"
#include "Installation.h"
#include "shell/ShellActions.h"
#include "shell/ShellPlatform.h"
#include "shell/TrayItem.h"
#include "config/ServiceConfiguration.h"
#include "session/DictationModel.h"
#include "views/ViewServices.h"

#include <QColor>
#include <QObject>

#include <memory>
#include <optional>

class DictationShortcutMonitor;
class MainWindow;
class PreferenceStore;
class QMenu;
class QSessionManager;

// Ties the program together once start-up has let it run: owns the session controller, the main
// window, the tray item with its menu, the window's commands and the shortcut monitor; keeps the
// tray in step with the dictation and answers the desktop's life-cycle events. GUI thread.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    // Makes the model, which starts loading the saved key in the background. The platforms and
    // the preferences must outlive the delegate. `trayLabelColour` is the desktop's text colour,
    // for tray symbols that need no attention.
    AppDelegate(const DictationPlatform &dictation, const ShellPlatform &shell, PreferenceStore &preferences,
                const ServiceConfiguration &configuration, const QColor &trayLabelColour, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Builds the window (brought to the front), the menus, the tray item and the shortcut
    // monitor, and starts following the model and the desktop.
    void launch();

    DictationModel &model() { return m_model; }
    MainWindow &window() { return *m_window; }
    ShellActions &actions() { return m_actions; }

    // The window in front with the focus; the token comes with a request from the desktop.
    void showWindow(const QString &activationToken = {});
    void showSettings();
    // Hides every window of the program; the tray and a later start bring the main window back.
    void hideApplication();
    // The shortcut's and the tray's start/stop: when nothing could start, the window shows why.
    void toggle();
    void copyLastDictation();
    // Asks to quit: the quit check, then the end of the event loop.
    void quit();
    // The quit check: asks first when audio would be lost; true when the program may end now,
    // after cancelling whatever runs.
    bool shouldTerminate();

private:
    void buildWindow();
    void buildTray();
    void startShortcut();
    void followDesktop();
    void renderIndicator();
    void applyShortcutChoice();
    void reportShortcutAvailability(bool available, const std::optional<QString> &error);
    void willSleep();
    void becameActive();
    void sessionEnds(QSessionManager &manager);
    void willTerminate();
    void showAbout();

    const ShellPlatform m_shell;
    const ServiceConfiguration m_configuration;
    const QColor m_trayLabelColour;
    const ViewServices m_viewServices;
    DictationModel m_model;
    ShellActions m_actions;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QMenu> m_trayMenu;
    std::optional<TrayItem> m_tray;
    std::unique_ptr<DictationShortcutMonitor> m_shortcut;
    std::unique_ptr<platform::Installation> m_sleepNotification;
    // What the tray and the monitor last got, so that a repeated value does nothing.
    std::optional<DictationIndicator> m_renderedIndicator;
    std::optional<DictationShortcut> m_appliedShortcut;
};
