#pragma once

#include "config/ServiceConfiguration.h"

#include <QString>

// The secret-store items the program keeps, named here independently of the code that names them.
// Only for tests that link the app library.
namespace StoredItems {
inline const QString apiKeyService = ServiceConfiguration::fromBuild().appId + QStringLiteral(".xai");
inline const QString apiKeyAccount = QStringLiteral("personal-api-key");
inline const QString subscriptionService = ServiceConfiguration::fromBuild().appId + QStringLiteral(".subscription");
}
