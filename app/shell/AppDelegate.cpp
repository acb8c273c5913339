/*
 * Wires the program's shell around the dictation model. launch builds the window, the tray and the
 * global shortcut monitor, and hooks desktop events. Menu actions, shortcut triggers, sleep and
 * session end are then routed to the model. The tray indicator and the applied shortcut are cached
 * copies of model state, so the tray and the monitor hear only of real changes. Quitting and the
 * end of the desktop session both go through shouldTerminate, which asks the user first when a
 * session is busy or a backup is held.
 */
#include "shell/AppDelegate.h"

#include "shell/DictationShortcutMonitor.h"
#include "shell/MainWindow.h"
#include "views/TriggerBindingHelp.h"
#include "views/MainView.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSessionManager>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {
// Texts of the quit alert. Button index 1 is quitButton, which shouldTerminate checks.
const QString quitMessage = u"Quit Voxtrel?"_s;
const QString quitInformativeText = u"Your current recording is stored in memory and will be discarded when you quit. "
                                    u"You can save it as a WAV file first."_s;
const QString keepOpen = u"Keep open"_s;
const QString quitButton = u"Quit"_s;
}

// The model persists preferences and restores the stored credential. The binding help is chosen
// from the XDG_CURRENT_DESKTOP environment variable.
AppDelegate::AppDelegate(const DictationPlatform &dictation, const ShellPlatform &shell, PreferenceStore &preferences,
                         const ServiceConfiguration &configuration, const QColor &trayLabelColour, QObject *parent)
    : QObject(parent),
      m_shell(shell),
      m_configuration(configuration),
      m_trayLabelColour(trayLabelColour),
      m_viewServices{dictation.browser, shell.accessibility, configuration.webSiteURL, configuration.consoleURL,
                     triggerBindingHelp(qgetenv("XDG_CURRENT_DESKTOP")), shell.commandShortcuts,
                     &dictation.accessibility},
      m_model(dictation, preferences,
              {.persistPreferences = true, .configuration = configuration, .restoreCredential = true, .credentialLoader = {}})
{
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::launch()
{
    // Closing the window only hides it: the program lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window is built first: the tray's actions and toggle call showWindow, which dereferences
    // m_window.
    buildWindow();
    buildTray();
    startShortcut();
    followDesktop();
}

void AppDelegate::buildWindow()
{
    m_window = std::make_unique<MainWindow>(new MainView(m_model, m_viewServices));
    m_actions.attachMenuBar(*m_window);
    connect(&m_actions.about(), &QAction::triggered, this, &AppDelegate::showAbout);
    connect(&m_actions.settings(), &QAction::triggered, this, &AppDelegate::showSettings);
    connect(&m_actions.hide(), &QAction::triggered, this, &AppDelegate::hideApplication);
    connect(&m_actions.quit(), &QAction::triggered, this, &AppDelegate::quit);
    // Meter updates follow the window's reports of being on screen.
    connect(m_window.get(), &MainWindow::onScreenChanged, &m_model, &DictationModel::setMeterUpdatesEnabled);

    m_window->centre();
    showWindow();
}

void AppDelegate::buildTray()
{
    m_trayMenu = m_actions.makeTrayMenu();
    connect(&m_actions.open(), &QAction::triggered, this, [this] { showWindow(); });
    connect(&m_actions.toggle(), &QAction::triggered, this, &AppDelegate::toggle);
    connect(&m_actions.copyLastTranscript(), &QAction::triggered, this, &AppDelegate::copyLastDictation);

    // The indicator is cached before the tray is made and before the change signal is connected,
    // so renderIndicator compares against what the tray first showed.
    m_renderedIndicator = m_model.indicator();
    m_tray.emplace(m_shell.tray, *m_trayMenu, m_actions.statusLine(), m_actions.open(), m_trayLabelColour,
                   *m_renderedIndicator);
    connect(&m_model, &DictationModel::indicatorChanged, this, &AppDelegate::renderIndicator);
}

void AppDelegate::startShortcut()
{
    m_shortcut = std::make_unique<DictationShortcutMonitor>(DictationShortcutMonitor::Services{
        m_shell.hotKeys, m_shell.globalEvents, m_shell.localEvents, m_shell.accessibility, m_shell.clock,
        m_shell.shortcutLimits});
    connect(m_shortcut.get(), &DictationShortcutMonitor::triggered, this, &AppDelegate::toggle);
    connect(m_shortcut.get(), &DictationShortcutMonitor::availabilityReported, this,
            &AppDelegate::reportShortcutAvailability);
    connect(m_shortcut.get(), &DictationShortcutMonitor::boundTriggerReported, &m_model,
            &DictationModel::setShortcutBinding);
    // The monitor starts with the current choice. applyShortcutChoice then records the choice and
    // shows its title, and later changes arrive through shortcutChoiceChanged.
    m_shortcut->start(m_model.shortcutChoice());

    applyShortcutChoice();
    connect(&m_model, &DictationModel::shortcutChoiceChanged, this, &AppDelegate::applyShortcutChoice);
    connect(&m_model, &DictationModel::shortcutBindingChanged, this,
            [this] { m_actions.showShortcut(m_model.shortcutTitle()); });
}

void AppDelegate::followDesktop()
{
    // The sleep notice may arrive after this delegate is gone, hence the QPointer check. The
    // returned registration is kept in m_sleepNotification.
    m_sleepNotification = m_shell.sleep.onWillSleep([self = QPointer<AppDelegate>(this)] {
        if (self)
            self->willSleep();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            becameActive();
    });
    // commitDataRequest is the desktop session ending; aboutToQuit stops the shortcut monitor.
    connect(qApp, &QGuiApplication::commitDataRequest, this, &AppDelegate::sessionEnds);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &AppDelegate::willTerminate);
}

void AppDelegate::renderIndicator()
{
    const DictationIndicator indicator = m_model.indicator();
    // Unchanged indicators are skipped, so indicatorChanged redraws the tray only on a real
    // difference.
    if (m_renderedIndicator == indicator)
        return;
    m_renderedIndicator = indicator;
    m_tray->render(indicator);
}

void AppDelegate::applyShortcutChoice()
{
    const DictationShortcut choice = m_model.shortcutChoice();
    // The monitor is reconfigured only when the choice differs from the one last applied.
    if (m_appliedShortcut == choice)
        return;
    m_appliedShortcut = choice;
    m_shortcut->configure(choice);
    m_actions.showShortcut(m_model.shortcutTitle());
}

void AppDelegate::reportShortcutAvailability(bool available, const std::optional<QString> &error)
{
    // The report comes every two seconds; assigning only on change keeps it from announcing.
    if (m_model.shortcutAvailable() != available)
        m_model.setShortcutAvailable(available);
    if (m_model.shortcutError() != error)
        m_model.setShortcutError(error);
}

void AppDelegate::showWindow(const QString &activationToken)
{
    m_window->show();
    // show alone leaves a minimized window minimized.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_shell.windows.activate(*m_window->windowHandle(), activationToken);
}

void AppDelegate::hideApplication()
{
    // The settings sheet, a window of its own, goes with the main window.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible())
            window->hide();
    }
}

void AppDelegate::showSettings()
{
    showWindow();
    m_model.setShowSettings(true);
}

void AppDelegate::toggle()
{
    m_model.toggle();
    // If the toggle left the model unable to record, idle, and not waiting for credentials, the
    // window comes up.
    if (!m_model.canRecord() && !m_model.isLoadingCredentials() && !m_model.busy())
        showWindow();
}

void AppDelegate::copyLastDictation()
{
    // Copying is ignored while a session is busy.
    if (!m_model.busy())
        m_model.copy();
}

void AppDelegate::quit()
{
    if (shouldTerminate())
        QCoreApplication::quit();
}

bool AppDelegate::shouldTerminate()
{
    // The alert answers a button index. Only 1 (quitButton) quits; keepOpen at 0, or any other
    // answer, keeps the program open.
    if (m_model.busy() || m_model.hasBackup()) {
        const int choice = m_shell.alerts.run({quitMessage, quitInformativeText, {keepOpen, quitButton}});
        if (choice != 1)
            return false;
    }
    // Quitting always cancels the model first, whether or not the user was asked.
    m_model.cancel();
    return true;
}

void AppDelegate::willSleep()
{
    // A modifier pressed just before sleeping must not complete a tap after waking.
    m_shortcut->resetPress();
    // Sleep cancels only a busy session; a held backup stays.
    if (m_model.busy())
        m_model.cancel();
}

void AppDelegate::becameActive()
{
    // Returning to the program refreshes the subscription status, but never during a session.
    if (m_model.useSubscription() && !m_model.busy())
        m_model.subscription()->refresh(true);
}

void AppDelegate::sessionEnds(QSessionManager &manager)
{
    // The desktop's session is ending: the same check as quitting, where the desktop lets the
    // program ask.
    if (!manager.allowsInteraction()) {
        // The desktop allows no question, so the session is cancelled and the end proceeds.
        m_model.cancel();
        return;
    }
    // Cancelling the manager asks the desktop to stop ending the session.
    if (!shouldTerminate())
        manager.cancel();
}

void AppDelegate::willTerminate()
{
    m_shortcut->stop();
}

void AppDelegate::showAbout()
{
    m_shell.alerts.about(u"Voxtrel"_s, QCoreApplication::applicationVersion(), u"Dictation into any text field."_s);
}
