/*
 * Starts the program: creates the Qt application, builds the desktop adapters and preferences from
 * the build's service configuration, hands them to the dictation model, then shows a window and
 * runs the event loop.
 */
#include "Startup.h"

#include "DesktopPlatform.h"
#include "DictationModel.h"
#include "PreferenceStore.h"

#include <QApplication>
#include <QLabel>

using namespace Qt::StringLiterals;

int runVoxtrel(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Voxtrel"_s);
    QApplication::setOrganizationName(u"Voxtrel"_s);

    const ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    DesktopPlatform desktop(configuration);
    std::unique_ptr<PreferenceStore> preferences = PreferenceStore::openDefault();
    // Declared after desktop and preferences, the model is destroyed before the adapters it
    // references.
    DictationModel model(desktop.platform(), *preferences,
                         {.persistPreferences = true, .configuration = configuration, .restoreCredential = true, .credentialLoader = {}});

    // Placeholder until the main window lands.
    QLabel window(u"Voxtrel"_s);
    window.setWindowTitle(u"Voxtrel"_s);
    window.setAlignment(Qt::AlignCenter);
    window.resize(420, 240);
    window.show();
    return app.exec();
}
