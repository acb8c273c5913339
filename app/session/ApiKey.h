#pragma once

#include "BlockingCalls.h"
#include "CredentialSession.h"
#include "ProgramActivation.h"
#include "Result.h"
#include "SecretStore.h"
#include "credentials/KeyStore.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The user's own API key: its load from the secret store at start, and what the user does with it
// (save, take for this run only, read again, delete). Every such action supersedes a start-up load
// still running. Announces each change of its state by its signal, only when the value changed.
// GUI thread only; the start-up load reads through the blocking calls.
class ApiKey : public QObject
{
    Q_OBJECT

public:
    // Reads the saved key; runs on a worker thread.
    using Loader = std::function<Result<QString>()>;

    // Each service must outlive the key, which ends only after a start-up load still running has
    // returned.
    ApiKey(platform::SecretStore &secrets, const QString &appId, platform::ProgramActivation &activation,
           platform::BlockingCalls &blockingCalls);

    bool hasKey() const { return m_hasKey; }
    bool isLoading() const { return m_isLoading; }
    bool isPersistent() const { return m_isPersistent; }
    std::optional<QString> error() const { return m_error; }
    // The key for a request; an error when there is none.
    Result<QString> require() const { return m_session.requireKey(); }

    // Reads the key in the background (without a loader of the caller's: the store, never asking
    // the user); loadFinished() follows unless an action of the user supersedes the load.
    void loadInBackground(Loader loader);
    // A start asked for while the load runs: a first call arms it, a second withdraws it. Answers
    // whether it is armed.
    bool toggleStartAfterLoad();

    // Each sets error() when it fails and clears it when it succeeds.
    // Stores the key and proves it by reading it back; may ask the user to unlock the store.
    Result<void> save(const QString &key);
    // Takes the key for this run only; the secret store is neither read nor changed.
    Result<void> useForSession(const QString &key);
    // Reads the store again, letting it ask the user to unlock; brings the program to the front
    // first, so the prompt shows above everything else.
    Result<void> restore();
    // Forgets the key; a stored key is also removed from the store.
    Result<void> remove();

Q_SIGNALS:
    void hasKeyChanged();
    void isLoadingChanged();
    void isPersistentChanged();
    void errorChanged();
    // The start-up load has ended, with the store's failure if it failed; `startRequested` when a
    // start was armed meanwhile.
    void loadFinished(const std::optional<QString> &failure, bool startRequested);

private:
    void beginAction();
    void finishLoad(const QUuid &revision, const Result<QString> &outcome);
    Result<void> settle(Result<void> outcome);
    void publish();
    void setHasKey(bool hasKey);
    void setIsLoading(bool loading);
    void setIsPersistent(bool persistent);
    void setError(const std::optional<QString> &error);

    const KeyStore m_store;
    platform::ProgramActivation &m_activation;
    CredentialSession m_session;
    bool m_hasKey = false;
    bool m_isLoading = false;
    bool m_isPersistent = false;
    std::optional<QString> m_error;
    QUuid m_revision = QUuid::createUuid();
    bool m_startAfterLoad = false;
    // Last, so that it waits for a load still running before anything it may use goes.
    platform::OwnedBlockingCalls m_loads;
};
