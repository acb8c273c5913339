#include "shell/Startup.h"

#include "ApplicationBus.h"
#include "BuildConfig.h"
#include "CoreDumps.h"
#include "DisplaySession.h"
#include "session/PreferenceStore.h"
#include "shell/AppDelegate.h"
#include "shell/CommandLine.h"
#include "shell/DesktopPlatform.h"
#include "shell/InstanceCheck.h"
#include "SilentBuses.h"
#include "ToggleCommand.h"
#include "views/kit/LightAppearance.h"

#include <QApplication>
#include <QPalette>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

int runVoxtrel(int argc, char *argv[], StartupOptions options)
{
    platform::disableCoreDumps();
    answerInformationRequests(argc, argv);
    // Before the toolkit, the toggle command or the secret store first open a bus.
    platform::switchOffSilentBuses(std::chrono::seconds(1));
    const QString applicationId =
        options.applicationId.isEmpty() ? QString::fromUtf8(BuildConfig::appId) : options.applicationId;
    ToggleCommand::run(argc, argv, applicationId.toStdString(), "/proc/self/exe");
    const bool startRecording = ToggleCommand::startsRecording();
    platform::QtPlatformChoice platformChoice;
    platformChoice.choose();
    QApplication app(argc, argv);
    platformChoice.done();
    QApplication::setApplicationName(u"Voxtrel"_s);
    // The Wayland application id: the compositor and the portals know the program by its desktop entry.
    QGuiApplication::setDesktopFileName(applicationId);
    QApplication::setOrganizationName(u"Voxtrel"_s);
    acceptCommandLine(app);

    // The tray sits on the desktop's panel, so it keeps the desktop's text colour; the windows
    // take the program's own light look.
    const QColor trayLabelColour = QGuiApplication::palette().color(QPalette::WindowText);
    LightAppearance::apply();

    ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    configuration.appId = applicationId;
    const std::unique_ptr<PlatformAdapters> adapters =
        options.makePlatform ? options.makePlatform(configuration) : std::make_unique<DesktopPlatform>(configuration);
    const ShellPlatform shell = adapters->shell();

    // Held until the event loop returns; the system releases it when the process ends.
    const std::unique_ptr<SingleInstanceLock> lock =
        InstanceCheck::run(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), configuration.appId,
                           shell.instances, shell.alerts);
    if (!lock)
        return 0;

    const std::unique_ptr<PreferenceStore> preferences = PreferenceStore::openDefault();
    AppDelegate delegate(adapters->platform(), shell, *preferences, configuration, trayLabelColour);
    delegate.launch();
    // Later starts find this copy only now that its launch has finished.
    shell.instances.acceptActivations(
        [&delegate](const QString &activationToken) { delegate.showWindow(activationToken); },
        [&delegate](const QString &action) {
            // Actions of later versions are ignored rather than guessed at.
            if (action == QLatin1String(platform::ApplicationBus::toggleDictationAction))
                delegate.toggle();
        });
    if (options.launched)
        options.launched(delegate.model());
    // Before the key is loaded this arms the model's pending start.
    if (startRecording)
        delegate.toggle();
    return app.exec();
}
