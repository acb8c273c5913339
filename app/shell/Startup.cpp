#include "Startup.h"

#include "DesktopPlatform.h"
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

int runVoxtrel(int argc, char *argv[], StartupOptions options)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Voxtrel"_s);
    QApplication::setOrganizationName(u"Voxtrel"_s);

    const ServiceConfiguration &configuration = options.configuration;
    const std::unique_ptr<PlatformAdapters> adapters =
        options.makePlatform ? options.makePlatform(configuration) : std::make_unique<DesktopPlatform>(configuration);
    std::unique_ptr<PreferenceStore> preferences = PreferenceStore::openDefault();
    DictationModel model(adapters->platform(), *preferences,
                         {.persistPreferences = true, .configuration = configuration, .restoreCredential = true, .credentialLoader = {}});

    // Placeholder until the main window lands.
    QLabel window(u"Voxtrel"_s);
    window.setWindowTitle(u"Voxtrel"_s);
    window.setAlignment(Qt::AlignCenter);
    window.resize(420, 240);
    window.show();
    return app.exec();
}
