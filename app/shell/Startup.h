#pragma once

#include "shell/PlatformAdapters.h"
#include "config/ServiceConfiguration.h"

class DictationModel;

#include <QString>

#include <functional>
#include <memory>

// What the program starts with: where its services live and the adapters it runs on. The
// defaults are the build's configuration and the desktop's own adapters; a test that runs the
// whole program hands in its local peers and their trust through the same entry.
struct StartupOptions
{
    // Called once the application object exists, which the TLS defaults and some adapters need,
    // with the build's configuration. It may complete the configuration with what exists only
    // from then on, such as a test's local services.
    std::function<std::unique_ptr<PlatformAdapters>(ServiceConfiguration &)> makePlatform;
    // The id the program is known by on the desktop; empty for the build's own.
    QString applicationId;
    // Called once the program has launched, with its model.
    std::function<void(DictationModel &)> launched;
};

// Builds the application and runs its event loop; returns the process exit code.
int runVoxtrel(int argc, char *argv[], StartupOptions options = {});
