#pragma once

#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "TestDictationPlatform.h"
#include "TestSupport.h"
#include "ThreadPoolBlockingCalls.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <concepts>
#include <functional>
#include <ostream>
#include <string>
#include <future>
#include <memory>

// One DictationModel on the test platform, with a settings file of its own, and the moves of
// the user, the microphone and the speech service that the tests play.
class ModelHarness
{
public:
    static inline const QString apiKey = QStringLiteral("xai-test-key");
    static constexpr int sampleRate = 16000;

    TestDictationPlatform fakes;
    // What the model runs on: the doubles, unless a test hands in some real adapters.
    std::function<DictationPlatform()> platform = [this] { return fakes.platform(); };
    QTemporaryDir folder;
    QSettings settings{folder.filePath(QStringLiteral("Voxtrel.conf")), QSettings::IniFormat};
    PreferenceStore preferences{settings};
    // Where the blocking calls a model starts while it is made run when a test's loader may wait.
    platform::ThreadPoolBlockingCalls workers;
    std::unique_ptr<DictationModel> model;

    ModelHarness() { fakes.audioInputs.control->format = {sampleRate, 1, platform::AudioFormat::SampleType::float32}; }
    // The model does not wait for its calls on the workers, which use the doubles: they end here.
    ~ModelHarness()
    {
        model.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    // With a loader, the model loads the saved key through it at start.
    DictationModel &create(bool persistPreferences = true, DictationModel::CredentialLoader loader = {})
    {
        const bool restore = bool(loader);
        return make(persistPreferences, restore, std::move(loader));
    }

    // A model that loads the saved key at start from the secret store, `fakes.secrets`.
    DictationModel &createRestoringFromStore() { return make(true, true, {}); }

    // A model with a key for this run; answers whether the key was taken.
    bool createWithKey(bool persistPreferences = true)
    {
        create(persistPreferences);
        return model->useKeyForSession(apiKey);
    }

    DictationModel &make(bool persistPreferences, bool restoreCredential, DictationModel::CredentialLoader loader)
    {
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        configuration.apiHost = QStringLiteral("127.0.0.1:9");
        // A loader of the test's may wait until the test answers, so the start-up load runs on a
        // worker thread; the session's own calls stay inline.
        if (loader)
            fakes.blockingCalls.divertTo = &workers;
        model = std::make_unique<DictationModel>(platform(), preferences,
                                                 DictationModel::Options{.persistPreferences = persistPreferences,
                                                                         .configuration = configuration,
                                                                         .restoreCredential = restoreCredential,
                                                                         .credentialLoader = std::move(loader)});
        fakes.blockingCalls.divertTo = nullptr;
        return *model;
    }

    DictationModel &m() { return *model; }
    FakeWebSocket &socket() { return fakes.webSockets.last(); }

    // Lets the start-up key load end and everything that follows happen; answers whether it ended.
    bool settleCredentialLoad()
    {
        const bool ended = processEventsUntil([&] { return !model->isLoadingCredentials(); });
        drainPostedEvents();
        return ended;
    }

    // The key operations of the settings sheet, each waited for until the store has answered.
    // saveKey answers whether the key was saved.
    bool saveKey(const QString &key)
    {
        bool taken = false;
        const QMetaObject::Connection watch =
            QObject::connect(model.get(), &DictationModel::keyTaken, [&taken] { taken = true; });
        model->saveKey(key);
        settleKeyAction();
        QObject::disconnect(watch);
        return taken;
    }
    void restoreKey()
    {
        model->restoreKey();
        settleKeyAction();
    }
    void deleteKey()
    {
        model->deleteKey();
        settleKeyAction();
    }
    void settleKeyAction()
    {
        EXPECT_TRUE(processEventsUntil([&] { return !model->isWaitingForKeyring(); }));
        drainPostedEvents();
    }

    // Presses the shortcut and lets everything that follows happen.
    void press()
    {
        model->toggle();
        drainPostedEvents();
    }

    // A session on the own-key route, recording.
    void startRecording()
    {
        if (!model)
            create();
        if (!model->hasKey()) {
            ASSERT_TRUE(model->useKeyForSession(apiKey));
        }
        press();
        ASSERT_EQ(model->phase(), DictationModel::Phase::recording) << model->status().toStdString();
    }

    // The microphone hears `seconds` of a tone (silence for amplitude 0), in buffers of 0.1 s.
    void speak(double seconds, float amplitude = 0.1f)
    {
        const int buffers = int(std::lround(seconds * 10));
        for (int b = 0; b < buffers; ++b) {
            std::vector<float> samples(sampleRate / 10);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = amplitude * float(std::sin(2 * M_PI * 440 * double(i) / sampleRate));
            fakes.audioInputs.control->push(samples);
        }
    }

    void serverSends(const QByteArray &json)
    {
        socket().deliverText(json);
        drainPostedEvents();
    }

    qsizetype sentAudioBytes()
    {
        qsizetype bytes = 0;
        for (const QByteArray &chunk : socket().sentBinary())
            bytes += chunk.size();
        return bytes;
    }
};

// A start-up key load that answers only when the test says so, at the latest when it ends.
// Declare it after the harness, so that a load the test left waiting ends with the test.
class GatedLoader
{
public:
    ~GatedLoader() { answer(Error::platform(QStringLiteral("Test"), 1, QStringLiteral("never answered"))); }

    DictationModel::CredentialLoader loader()
    {
        return [future = m_promise.get_future().share()] { return future.get(); };
    }
    void answer(Result<QString> outcome)
    {
        if (!m_answered) {
            m_answered = true;
            m_promise.set_value(std::move(outcome));
        }
    }

private:
    std::promise<Result<QString>> m_promise;
    bool m_answered = false;
};

// The cases of a parameterised model test carry a `name`: it names the test and its failure output.
template<typename Case>
concept NamedCase = requires(const Case &c) { std::string(c.name); };

template<NamedCase Case>
void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

inline constexpr auto caseName = [](const auto &info) { return std::string(info.param.name); };

inline QByteArray partial(const char *text)
{
    return QByteArray(R"({"type":"transcript.partial","text":")") + text + R"("})";
}

inline QByteArray done(const char *text)
{
    return QByteArray(R"({"type":"transcript.done","text":")") + text + R"("})";
}

inline const QByteArray created = R"({"type":"transcript.created"})";
inline const QString audioDone = QStringLiteral(R"({"type":"audio.done"})");
