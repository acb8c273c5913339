/*
 * Takes the single-instance lock in the data folder, then asks the session for a running copy;
 * only a held lock with no copy found lets this start go on.
 */
#include "shell/InstanceCheck.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace InstanceCheck {

namespace {
Result<std::unique_ptr<SingleInstanceLock>> takeLock(const QString &dataFolder, const QString &applicationId)
{
    // Either empty value is refused before any folder is made, and the caller shows its fixed
    // alert rather than this text.
    if (dataFolder.isEmpty() || applicationId.isEmpty())
        return Error::platform(u"Voxtrel"_s, 0, u"no data folder"_s);
    const QString folder = QDir(dataFolder).filePath(applicationId);
    if (!QDir().mkpath(folder))
        return Error::platform(u"Voxtrel"_s, 0, u"the data folder cannot be created"_s);
    return SingleInstanceLock::open(QDir(folder).filePath(u"instance.lock"_s));
}
}

std::unique_ptr<SingleInstanceLock> run(const QString &dataFolder, const QString &applicationId,
                                        platform::ProgramInstances &instances, platform::AlertDialog &alerts)
{
    Result<std::unique_ptr<SingleInstanceLock>> lock = takeLock(dataFolder, applicationId);
    if (!lock) {
        alerts.run({alertMessage, alertInformativeText, {}});
        return nullptr;
    }
    // A running copy is brought forward whether or not this start got the lock.
    if (instances.activateRunningCopy())
        return nullptr;
    // The lock file opened but another process holds it, and no running copy answered, so this
    // start ends silently.
    if (!lock.value()->acquired())
        return nullptr;
    return std::move(lock).value();
}

}
