#include "session/ApiKey.h"

#include "ObservableProperty.h"

#include <utility>

using ObservableProperty::update;

ApiKey::ApiKey(platform::SecretStore &secrets, const QString &appId, platform::ProgramActivation &activation,
               platform::BlockingCalls &blockingCalls)
    : m_store(secrets, appId), m_activation(activation), m_loads(blockingCalls)
{
}

void ApiKey::loadInBackground(Loader loader)
{
    if (!loader)
        loader = [store = m_store] { return store.read(false); };
    setIsLoading(true);
    const QUuid revision = m_revision;
    m_loads.run<Result<QString>>(std::move(loader), this,
                                 [this, revision](Result<QString> outcome) { finishLoad(revision, outcome); });
}

bool ApiKey::toggleStartAfterLoad()
{
    m_startAfterLoad = !m_startAfterLoad;
    return m_startAfterLoad;
}

void ApiKey::finishLoad(const QUuid &revision, const Result<QString> &outcome)
{
    if (m_revision != revision)
        return; // an action of the user took over meanwhile
    setIsLoading(false);
    Result<void> loaded = m_session.load([&outcome] { return outcome; });
    std::optional<QString> failure;
    if (loaded) {
        publish();
    } else {
        failure = loaded.error().description();
        setError(failure);
    }
    Q_EMIT loadFinished(failure, std::exchange(m_startAfterLoad, false));
}

void ApiKey::beginAction()
{
    m_revision = QUuid::createUuid();
    setIsLoading(false);
    m_startAfterLoad = false;
}

Result<void> ApiKey::settle(Result<void> outcome)
{
    if (!outcome) {
        setError(outcome.error().description());
        return outcome;
    }
    publish();
    setError(std::nullopt);
    return outcome;
}

Result<void> ApiKey::save(const QString &key)
{
    beginAction();
    // Synchronous on purpose: the store may show its unlock prompt, which the user answers first.
    return settle(m_session.save(
        key, [this](const QString &text) { return m_store.save(text); }, [this] { return m_store.read(true); }));
}

Result<void> ApiKey::useForSession(const QString &key)
{
    beginAction();
    return settle(m_session.useTemporarily(key));
}

Result<void> ApiKey::restore()
{
    beginAction();
    m_activation.bringToFront();
    return settle(m_session.load([this] { return m_store.read(true); }));
}

Result<void> ApiKey::remove()
{
    beginAction();
    // A key given for this run only was never stored, so the store is left alone.
    if (m_isPersistent) {
        if (Result<void> deleted = m_store.deleteItem(); !deleted)
            return settle(deleted);
    }
    m_session.clear();
    return settle({});
}

void ApiKey::publish()
{
    setHasKey(m_session.isReady());
    setIsPersistent(m_session.isPersistent());
}

void ApiKey::setHasKey(bool hasKey)
{
    update(*this, m_hasKey, hasKey, &ApiKey::hasKeyChanged);
}

void ApiKey::setIsLoading(bool loading)
{
    update(*this, m_isLoading, loading, &ApiKey::isLoadingChanged);
}

void ApiKey::setIsPersistent(bool persistent)
{
    update(*this, m_isPersistent, persistent, &ApiKey::isPersistentChanged);
}

void ApiKey::setError(const std::optional<QString> &error)
{
    update(*this, m_error, error, &ApiKey::errorChanged);
}
