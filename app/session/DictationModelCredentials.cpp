// The API key of the model: the start-up load and the user's actions on the key. A revision
// number lets every action supersede a load that is still running.
#include "DictationModel.h"

#include "RunInBackground.h"

using namespace Qt::StringLiterals;

void DictationModel::beginCredentialAction()
{
    // Every user action supersedes a start-up load still running, and a start asked for during it.
    m_credentialRevision = QUuid::createUuid();
    setIsLoadingCredentials(false);
    m_startAfterCredentialLoad = false;
}

void DictationModel::publishCredentialState()
{
    setHasKey(m_credentials.isReady());
    setKeyIsPersistent(m_credentials.isPersistent());
}

void DictationModel::reportKeyError(const Error &error)
{
    setKeyError(error.description());
    setStatus(error.description());
}

bool DictationModel::saveKey(const QString &key)
{
    beginCredentialAction();
    // Synchronous on purpose: the store may show its unlock prompt, which the user answers first.
    Result<void> saved = m_credentials.save(
        key, [this](const QString &text) { return m_keyStore.save(text); }, [this] { return m_keyStore.read(true); });
    if (!saved) {
        reportKeyError(saved.error());
        return false;
    }
    publishCredentialState();
    setKeyError(std::nullopt);
    setStatus(u"API key saved and verified. Ready to dictate."_s);
    setShowSettings(false);
    return true;
}

bool DictationModel::useKeyForSession(const QString &key)
{
    beginCredentialAction();
    Result<void> used = m_credentials.useTemporarily(key);
    if (!used) {
        setKeyError(used.error().description());
        return false;
    }
    publishCredentialState();
    setKeyError(std::nullopt);
    setStatus(u"API key ready for this session. Let’s dictate."_s);
    setShowSettings(false);
    return true;
}

void DictationModel::restoreKey()
{
    beginCredentialAction();
    // The store's unlock prompt must show above everything else.
    m_platform.programActivation.bringToFront();
    Result<void> loaded = m_credentials.load([this] { return m_keyStore.read(true); });
    if (!loaded) {
        reportKeyError(loaded.error());
        return;
    }
    publishCredentialState();
    setKeyError(std::nullopt);
    setStatus(m_hasKey ? u"API key loaded. Ready to dictate."_s : u"No saved API key found. Add your key in Settings."_s);
    if (m_hasKey)
        setShowSettings(false);
}

void DictationModel::deleteKey()
{
    beginCredentialAction();
    // A key given for this run only was never stored, so the store is left alone.
    if (m_keyIsPersistent) {
        if (Result<void> deleted = m_keyStore.deleteItem(); !deleted) {
            reportKeyError(deleted.error());
            return;
        }
    }
    m_credentials.clear();
    publishCredentialState();
    setKeyError(std::nullopt);
    setStatus(u"API key removed from Voxtrel."_s);
}

void DictationModel::loadCredentialsInBackground(CredentialLoader loader)
{
    setIsLoadingCredentials(true);
    if (!useSubscription())
        setStatus(u"Loading your API key…"_s);
    const QUuid revision = m_credentialRevision;
    m_credentialLoadTask = platform::runInBackground<Result<QString>>(
        std::move(loader), this, [this, revision](Result<QString> outcome) { finishCredentialLoad(revision, outcome); });
}

void DictationModel::finishCredentialLoad(const QUuid &revision, const Result<QString> &outcome)
{
    if (m_credentialRevision != revision)
        return; // a key action of the user took over meanwhile
    setIsLoadingCredentials(false);
    Result<void> loaded = m_credentials.load([&outcome] { return outcome; });
    if (loaded) {
        publishCredentialState();
        if (!useSubscription())
            setStatus(m_hasKey ? u"Ready when you are."_s : u"Add your API key to get started."_s);
    } else {
        setKeyError(loaded.error().description());
        if (!useSubscription())
            setStatus(loaded.error().description());
    }
    setShowSettings(!m_hasKey && !useSubscription());
    const bool startRequested = std::exchange(m_startAfterCredentialLoad, false);
    if (startRequested && m_hasKey)
        toggle();
}
