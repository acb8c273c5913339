// The program's credential operations, run in a process of their own so that a test can watch
// everything the process prints and writes: the key saved, read back, loaded in the background
// at start, given for a session, read again and sent with a recording's request. The key comes
// on stdin; progress lines name the steps, never the key. Exits with the number of failed steps.
#include "CredentialSession.h"
#include "session/DictationModel.h"
#include "config/ServiceConfiguration.h"
#include "credentials/KeyStore.h"
#include "session/PreferenceStore.h"
#include "RunInBackground.h"
#include "TestDictationPlatform.h"
#include "TestSupport.h"
#include "SecretServiceStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

class Steps
{
public:
    void check(const char *name, bool passed, const QString &detail = QString())
    {
        QTextStream(stdout) << name << (passed ? ": ok" : ": FAILED ") << (passed ? QString() : detail) << Qt::endl;
        m_failures += passed ? 0 : 1;
    }
    void check(const char *name, const Result<void> &result)
    {
        check(name, result.ok(), result ? QString() : result.error().description());
    }
    int failures() const { return m_failures; }

private:
    int m_failures = 0;
};

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 100;
    const QString key = QString::fromUtf8(input.readAll());
    Steps steps;

    platform::SecretServiceStore store;
    const KeyStore keyStore(store, ServiceConfiguration::fromBuild().appId);
    CredentialSession credentials;
    steps.check("save and read back", credentials.save(key, [&](const QString &text) { return keyStore.save(text); },
                                                       [&] { return keyStore.read(true); }));

    std::optional<Result<QString>> loaded;
    platform::runInBackground<Result<QString>>([&] { return keyStore.read(false); }, &app,
                                     [&](Result<QString> read) { loaded = std::move(read); });
    processEventsUntil([&] { return loaded.has_value(); }, 30000);
    steps.check("background read", loaded && loaded->ok() && loaded->value() == key);

    // The model as the program builds it, with its settings file in the user's config folder.
    TestDictationPlatform fakes;
    std::unique_ptr<PreferenceStore> preferences = PreferenceStore::openDefault();
    ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
    configuration.apiHost = u"127.0.0.1:9"_s;
    {
        DictationModel model(fakes.platform(store), *preferences,
                             {.persistPreferences = true, .configuration = configuration, .restoreCredential = true,
                              .credentialLoader = {}});
        processEventsUntil([&] { return !model.isLoadingCredentials(); }, 30000);
        steps.check("start-up load", model.hasKey() && model.keyIsPersistent(), model.status());
        model.setVocabulary(u"Voxtrel, libsecret"_s);
        model.setAutoPaste(true);
        // The store answers each key operation through the event loop.
        const auto settle = [&model] {
            processEventsUntil([&model] { return !model.isWaitingForKeyring(); }, 30000);
            drainPostedEvents();
        };
        bool saved = false;
        QObject::connect(&model, &DictationModel::keyTaken, &model, [&saved] { saved = true; });
        model.saveKey(key);
        settle();
        steps.check("saveKey", saved && model.keyIsPersistent(), model.status());
        steps.check("useKeyForSession", model.useKeyForSession(key), model.status());
        model.restoreKey();
        settle();
        steps.check("restoreKey", model.keyIsPersistent(), model.status());

        model.toggle();
        drainPostedEvents();
        steps.check("recording with the key",
                    model.phase() == DictationModel::Phase::recording && !fakes.webSockets.connections.empty()
                        && fakes.webSockets.last().request->rawHeader("Authorization") == "Bearer " + key.toUtf8(),
                    model.status());
        model.cancel();
        drainPostedEvents();
    }
    return steps.failures();
}
