#include "Startup.h"

#include "DesktopPlatform.h"
#include "InstanceCheck.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "views/LightAppearance.h"
#include "views/MainView.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

int runVoxtrel(int argc, char *argv[], StartupOptions options)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Voxtrel"_s);
    QApplication::setOrganizationName(u"Voxtrel"_s);
    // Closing the window only hides it; the program lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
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

    // Later starts find this copy only now that its launch has finished.
    shell.instances.acceptActivations([&window](const QString &) {
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}
