#include "Startup.h"

#include "CommandLine.h"
#include "DesktopPlatform.h"
#include "InstanceCheck.h"
#include "ShellActions.h"
#include "TrayItem.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "views/LightAppearance.h"
#include "views/MainView.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QVBoxLayout>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

int runVoxtrel(int argc, char *argv[], StartupOptions options)
{
    answerInformationRequests(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Voxtrel"_s);
    QApplication::setOrganizationName(u"Voxtrel"_s);
    acceptCommandLine(app);
    // Closing the window only hides it; the program lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // The tray sits on the desktop's panel, so it keeps the desktop's text colour; the windows
    // take the program's own light look.
    const QColor trayLabelColour = QGuiApplication::palette().color(QPalette::WindowText);
    LightAppearance::apply();

    const ServiceConfiguration &configuration = options.configuration;
    const std::unique_ptr<PlatformAdapters> adapters =
        options.makePlatform ? options.makePlatform(configuration) : std::make_unique<DesktopPlatform>(configuration);
    const ShellPlatform shell = adapters->shell();

    // Held until the event loop returns; the system releases it when the process ends.
    const std::unique_ptr<SingleInstanceLock> lock =
        InstanceCheck::run(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), configuration.appId,
                           shell.instances, shell.alerts);
    if (!lock)
        return 0;

    std::unique_ptr<PreferenceStore> preferences = PreferenceStore::openDefault();
    DictationModel model(adapters->platform(), *preferences,
                         {.persistPreferences = true, .configuration = configuration, .restoreCredential = true, .credentialLoader = {}});

    // The main window holds the main view; the application delegate will own it.
    const DictationPlatform platform = adapters->platform();
    QWidget window;
    window.setWindowTitle(u"Voxtrel"_s);
    window.setMinimumSize(700, 680);
    window.resize(780, 720);
    auto *content = new QVBoxLayout(&window);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(new MainView(model, {platform.browser, platform.accessibility, configuration.webSiteURL,
                                            configuration.consoleURL}));
    window.show();

    ShellActions actions;
    const std::unique_ptr<QMenu> trayMenu = actions.makeTrayMenu();
    actions.showShortcut(model.shortcutChoice().title());
    TrayItem tray(shell.tray, *trayMenu, actions.statusLine(), trayLabelColour, model.indicator());
    QObject::connect(&model, &DictationModel::indicatorChanged, &model, [&] { tray.render(model.indicator()); });
    QObject::connect(&actions.open(), &QAction::triggered, &window, [&window] {
        window.show();
        window.raise();
        window.activateWindow();
    });
    QObject::connect(&actions.toggle(), &QAction::triggered, &model, &DictationModel::toggle);
    QObject::connect(&actions.quit(), &QAction::triggered, &app, &QCoreApplication::quit);

    // Later starts find this copy only now that its launch has finished.
    shell.instances.acceptActivations([&window](const QString &) {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
