#pragma once

#include "BuildConfig.h"

#include <QString>

// The secret-store items the program keeps, named here independently of the code that names them.
// From the build's application id itself: these are made before main(), when the program's whole
// configuration (its TLS settings need the application object) cannot be made yet.
namespace StoredItems {
inline const QString apiKeyService = QString::fromUtf8(BuildConfig::appId) + QStringLiteral(".xai");
inline const QString apiKeyAccount = QStringLiteral("personal-api-key");
inline const QString subscriptionService = QString::fromUtf8(BuildConfig::appId) + QStringLiteral(".subscription");
}
