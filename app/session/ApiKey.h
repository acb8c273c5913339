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
// GUI thread only; every call of the store runs through the blocking calls, and nothing here
// waits for one: the calls hold their own copy of what they use, and their answers go with the
// key when it ends.
class ApiKey : public QObject
{
    Q_OBJECT

public:
    // Reads the saved key; runs on a worker thread.
    using Loader = std::function<Result<QString>()>;

    // What an action of the user came to, handed over on the GUI thread.
    using Done = std::function<void(const Result<void> &)>;

    // Each service must outlive the key; the store must also outlive every call still running on
    // it, since the key does not wait for them when it ends.
    ApiKey(platform::SecretStore &secrets, const QString &appId, platform::ProgramActivation &activation,
           platform::BlockingCalls &blockingCalls);

    bool hasKey() const { return m_hasKey; }
    bool isLoading() const { return m_isLoading; }
    // An action of the user is waiting for the store, which may be showing its unlock prompt.
    // Meanwhile the other actions on the store are refused; a key for this run only is still taken,
    // and the store's answer is then dropped.
    bool isBusy() const { return m_isBusy; }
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

    // Each sets error() when it fails and clears it when it succeeds. Those that use the store
    // return at once and hand their outcome to `done` once the store has answered, unless the key
    // ends first; they do nothing while busy.
    // Stores the key and proves it by reading it back; may ask the user to unlock the store.
    void save(const QString &key, Done done);
    // Takes the key for this run only; the secret store is neither read nor changed.
    Result<void> useForSession(const QString &key);
    // Reads the store again, letting it ask the user to unlock; brings the program to the front
    // first, so the prompt shows above everything else.
    void restore(Done done);
    // Forgets the key; a stored key is also removed from the store.
    void remove(Done done);

Q_SIGNALS:
    void hasKeyChanged();
    void isLoadingChanged();
    void isBusyChanged();
    void isPersistentChanged();
    void errorChanged();
    // The start-up load has ended, with the store's failure if it failed; `startRequested` when a
    // start was armed meanwhile.
    void loadFinished(const std::optional<QString> &failure, bool startRequested);

private:
    void beginAction();
    // Runs `call` on the store; `finish` then applies its answer, on this thread.
    template<typename T>
    void askStore(std::function<T()> call, std::function<Result<void>(T)> finish, Done done);
    void finishLoad(const QUuid &revision, const Result<QString> &outcome);
    Result<void> settle(Result<void> outcome);
    void publish();
    void setHasKey(bool hasKey);
    void setIsLoading(bool loading);
    void setIsBusy(bool busy);
    void setIsPersistent(bool persistent);
    void setError(const std::optional<QString> &error);

    const KeyStore m_store;
    platform::ProgramActivation &m_activation;
    platform::BlockingCalls &m_calls;
    CredentialSession m_session;
    bool m_hasKey = false;
    bool m_isLoading = false;
    bool m_isBusy = false;
    bool m_isPersistent = false;
    std::optional<QString> m_error;
    QUuid m_revision = QUuid::createUuid();
    bool m_startAfterLoad = false;
};
