#pragma once

#include "shell/SingleInstanceLock.h"
#include "AlertDialog.h"
#include "ProgramInstances.h"

#include <QString>

#include <memory>

// The start-up check that keeps a second copy from running.
namespace InstanceCheck {

// The alert shown when the check itself fails; the error's own text is not shown.
inline const QString alertMessage = QStringLiteral("Voxtrel couldn’t start safely.");
inline const QString alertInformativeText =
    QStringLiteral("The check for another running copy failed. Please quit any other copies and try again.");

// Takes the lock "instance.lock" in the folder `applicationId` inside `dataFolder` (both created
// when missing), then looks for a running copy. Answers the held lock when this copy is to run.
// Answers nothing when it is to end: after asking a running copy to come forward, silently when
// another process holds the lock but no copy can be found, or after the alert when the folder
// or the lock failed.
std::unique_ptr<SingleInstanceLock> run(const QString &dataFolder, const QString &applicationId,
                                        platform::ProgramInstances &instances, platform::AlertDialog &alerts);

}
