#include "session/ApiKey.h"

#include "ObservableProperty.h"

#include <utility>

using ObservableProperty::update;

ApiKey::ApiKey(platform::SecretStore &secrets, const QString &appId, platform::ProgramActivation &activation,
               platform::BlockingCalls &blockingCalls)
    : m_store(secrets, appId), m_activation(activation), m_calls(blockingCalls)
{
}

void ApiKey::loadInBackground(Loader loader)
{
    if (!loader)
        loader = [store = m_store] { return store.read(false); };
    setIsLoading(true);
    const QUuid revision = m_revision;
    platform::runBlocking<Result<QString>>(m_calls, std::move(loader), this,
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
    setIsBusy(false);
    m_startAfterLoad = false;
}

template<typename T>
void ApiKey::askStore(std::function<T()> call, std::function<Result<void>(T)> finish, Done done)
{
    setIsBusy(true);
    const QUuid revision = m_revision;
    platform::runBlocking<T>(m_calls, std::move(call), this,
                             [this, revision, finish = std::move(finish), done = std::move(done)](T answer) {
        if (m_revision != revision)
            return; // a key for this run only took over meanwhile
        setIsBusy(false);
        done(settle(finish(std::move(answer))));
    });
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

namespace {
// The store's answers to a save, in the order the session asks for them.
struct SaveAnswers
{
    std::optional<Result<void>> written;
    std::optional<Result<QString>> readBack;
};
}

void ApiKey::save(const QString &key, Done done)
{
    if (m_isBusy)
        return;
    beginAction();
    // The session decides what is written and whether the read-back proves it. It runs twice with
    // the same key: on the worker against the store, recording the answers, and here against the
    // recording, so that the session itself is only touched on this thread.
    askStore<SaveAnswers>(
        [store = m_store, key] {
            SaveAnswers answers;
            (void)CredentialSession().save(
                key, [&](const QString &text) { return *(answers.written = store.save(text)); },
                [&] { return *(answers.readBack = store.read(true)); });
            return answers;
        },
        [this, key](SaveAnswers answers) {
            return m_session.save(
                key, [&answers](const QString &) { return *answers.written; }, [&answers] { return *answers.readBack; });
        },
        std::move(done));
}

Result<void> ApiKey::useForSession(const QString &key)
{
    beginAction();
    return settle(m_session.useTemporarily(key));
}

void ApiKey::restore(Done done)
{
    if (m_isBusy)
        return;
    beginAction();
    m_activation.bringToFront();
    askStore<Result<QString>>([store = m_store] { return store.read(true); },
                              [this](Result<QString> read) { return m_session.load([&read] { return read; }); },
                              std::move(done));
}

void ApiKey::remove(Done done)
{
    if (m_isBusy)
        return;
    beginAction();
    const auto forget = [this](Result<void> deleted) -> Result<void> {
        if (!deleted)
            return deleted;
        m_session.clear();
        return {};
    };
    // A key given for this run only was never stored, so the store is left alone.
    if (!m_isPersistent) {
        done(settle(forget({})));
        return;
    }
    askStore<Result<void>>([store = m_store] { return store.deleteItem(); }, forget, std::move(done));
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

void ApiKey::setIsBusy(bool busy)
{
    update(*this, m_isBusy, busy, &ApiKey::isBusyChanged);
}

void ApiKey::setIsPersistent(bool persistent)
{
    update(*this, m_isPersistent, persistent, &ApiKey::isPersistentChanged);
}

void ApiKey::setError(const std::optional<QString> &error)
{
    update(*this, m_error, error, &ApiKey::errorChanged);
}
