// Dictation on the subscription route: DictationModel with the real web-socket adapter and the
// real account client against the local relay peer over TLS; microphone, clipboard and clock
// are the test doubles.
#include "session/DictationModel.h"
#include "session/PreferenceStore.h"
#include "RelayServicePeer.h"
#include "StoredItems.h"
#include "subscription/SubscriptionAccount.h"
#include "TestDictationPlatform.h"
#include "TestSupport.h"
#include "QtWebSocketFactory.h"
#include "StatusTexts.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using Phase = DictationModel::Phase;
using Behaviour = SpeechServicePeer::Behaviour;

namespace {

constexpr int waitMs = 15000;
constexpr int sampleRate = 16000;
const QString tokenService = StoredItems::subscriptionService;

class SubscriptionDictationTest : public testing::Test
{
protected:
    SubscriptionDictationTest()
    {
        fakes.audioInputs.control->format = {sampleRate, 1, platform::AudioFormat::SampleType::float32};
    }

    DictationModel &create(DictationModel::CredentialLoader loader = {}, bool persistPreferences = true)
    {
        ServiceConfiguration configuration = ServiceConfiguration::fromBuild();
        configuration.apiHost = u"127.0.0.1:9"_s; // the own-key route must not be taken
        configuration.serviceURL = peer.baseURL();
        configuration.paymentHosts = {u"checkout.stripe.com"_s, u"billing.stripe.com"_s};
        configuration.tls = SpeechServicePeer::clientTls();
        const DictationPlatform platform{fakes.microphone, fakes.workspace, fakes.programActivation, fakes.clipboard,
                                         fakes.accessibility, fakes.pasteKeys, fakes.audioInputs, webSockets,
                                         fakes.clock, fakes.secrets, fakes.browser, fakes.saveDialog,
                                         fakes.blockingCalls};
        model = std::make_unique<DictationModel>(platform, preferences,
                                                 DictationModel::Options{.persistPreferences = persistPreferences,
                                                                         .configuration = configuration,
                                                                         .restoreCredential = bool(loader),
                                                                         .credentialLoader = std::move(loader)});
        model->setUseSubscription(true);
        return *model;
    }

    SubscriptionAccount &account() { return *model->subscription(); }

    void waitForAccount()
    {
        ASSERT_TRUE(processEventsUntil([this] { return !account().loading(); }, waitMs));
    }

    void signIn(const QByteArray &status = RelayServicePeer::statusJson(1800))
    {
        RelayServicePeer::Account scripted;
        scripted.status = status;
        peer.setAccount(scripted);
        account().requestCode(u"ada@example.com"_s);
        waitForAccount();
        account().verify(u"123456"_s);
        waitForAccount();
        ASSERT_TRUE(account().signedIn()) << account().message().toStdString();
    }

    // The microphone hears `seconds` of a tone, in buffers of 0.1 s.
    void speak(double seconds)
    {
        for (int b = 0; b < int(std::lround(seconds * 10)); ++b) {
            std::vector<float> samples(sampleRate / 10);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = 0.1f * float(std::sin(2 * M_PI * 440 * double(i) / sampleRate));
            fakes.audioInputs.control->push(samples);
        }
    }

    // A whole session that dictates `seconds` of audio; answers the audio the relay received.
    QByteArray dictate(double seconds)
    {
        const qsizetype before = peer.speech().streams().size();
        model->toggle();
        EXPECT_TRUE(waitForPhase(Phase::recording)) << model->status().toStdString();
        speak(seconds);
        model->toggle();
        EXPECT_TRUE(processEventsUntil([&] { return model->phase() == Phase::idle; }, waitMs)) << model->status().toStdString();
        const auto streams = peer.speech().streams();
        return streams.size() == before + 1 ? streams.last().audio() : QByteArray();
    }

    bool waitForPhase(Phase phase)
    {
        return processEventsUntil([&] { return model->phase() == phase; }, waitMs);
    }

    // The account paths requested since the last clear, as "METHOD /path".
    QList<QByteArray> accountCalls() const
    {
        QList<QByteArray> calls;
        for (const auto &request : peer.accountRequests())
            calls.append(request.method + ' ' + request.path);
        return calls;
    }

    RelayServicePeer peer;
    TestDictationPlatform fakes;
    platform::QtWebSocketFactory webSockets{SpeechServicePeer::clientTls()};
    QTemporaryDir folder;
    QSettings settings{folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat};
    PreferenceStore preferences{settings};
    std::unique_ptr<DictationModel> model;
};

TEST_F(SubscriptionDictationTest, TheModelFollowsTheAccount)
{
    create();
    EXPECT_FALSE(model->canRecord());
    QSignalSpy canRecordChanges(model.get(), &DictationModel::canRecordChanged);
    QSignalSpy accountChanges(model.get(), &DictationModel::subscriptionChanged);
    signIn();
    EXPECT_TRUE(model->canRecord());
    EXPECT_EQ(canRecordChanges.count(), 1);
    EXPECT_GE(accountChanges.count(), 6) << "loading, challenge, message, account and signedIn changed";

    // Leaving the subscription route takes its answer from the key again.
    model->setUseSubscription(false);
    EXPECT_FALSE(model->canRecord());
    EXPECT_EQ(canRecordChanges.count(), 2);
}

TEST_F(SubscriptionDictationTest, WithoutMinutesAPressAsksForSettings)
{
    create();
    signIn(RelayServicePeer::statusJson(0));
    model->toggle();
    drainPostedEvents();
    EXPECT_TRUE(model->showSettings());
    EXPECT_EQ(model->phase(), Phase::idle);
    EXPECT_EQ(model->status(), ready);
    EXPECT_TRUE(peer.speech().streams().isEmpty());
}

TEST_F(SubscriptionDictationTest, AWholeDictationThroughTheRelay)
{
    create();
    model->setVocabulary(u"Voxtrel\n  Ondrel & Co  \n"_s);
    signIn();
    peer.clearRequests();

    model->toggle();
    ASSERT_TRUE(waitForPhase(Phase::recording)) << model->status().toStdString();
    speak(1.0);
    ASSERT_TRUE(processEventsUntil([&] { return !model->transcript().isEmpty(); }, waitMs))
        << "a partial arrives once the relay accepted the stream";
    model->setVocabulary(u"changed during the session"_s);
    model->toggle();
    ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::idle; }, waitMs)) << model->status().toStdString();

    EXPECT_EQ(model->status(), copied);
    EXPECT_EQ(model->indicator(), DictationIndicator::copied);
    EXPECT_EQ(fakes.clipboard.text, u"Hello from the local peer."_s);

    const auto streams = peer.speech().streams();
    ASSERT_EQ(streams.size(), 1);
    const auto &stream = streams.first();
    const QUrl target(QString::fromUtf8(stream.target));
    EXPECT_EQ(target.path(), u"/v1/stt"_s);
    const auto items = QUrlQuery(target).queryItems(QUrl::FullyDecoded);
    EXPECT_EQ(items, (QList<std::pair<QString, QString>>{{u"language"_s, u"de"_s},
                                                         {u"keyterm"_s, u"Voxtrel"_s},
                                                         {u"keyterm"_s, u"Ondrel & Co"_s}}));
    EXPECT_EQ(stream.authorization, "Bearer " + RelayServicePeer::token().toUtf8());
    ASSERT_FALSE(stream.eventTypes().isEmpty());
    EXPECT_EQ(stream.eventTypes().first(), "transcript.created");
    EXPECT_EQ(stream.clientTexts(), QList<QByteArray>{R"({"type":"audio.done"})"});
    EXPECT_EQ(stream.audio().size(), qsizetype(std::lround(model->elapsed() * 32000)));
    EXPECT_GE(stream.audio().size(), 32000 - 3200) << "about a second of audio went through";

    // The balance is fetched again after the session.
    ASSERT_TRUE(processEventsUntil([&] { return accountCalls().contains("GET /v1/account") && !account().loading(); }, waitMs));
    EXPECT_EQ(account().message(), subscriptionActive);
}

TEST_F(SubscriptionDictationTest, RefusalsUseTheSubscriptionTextsAndKeepTheSession)
{
    create();
    signIn();
    const std::pair<int, QString> refusals[] = {
        {401, deniedSubscription},
        {402, noSubscriptionMinutes},
        {403, deniedSubscription},
        {409, alreadyRecording},
        {413, exceedsMinutes},
        {429, rateLimited},
        {503, subscriptionBusy},
    };
    for (const auto &[status, text] : refusals) {
        SCOPED_TRACE(status);
        SpeechServicePeer::Script script;
        script.behaviour = Behaviour::refuse;
        script.refusalStatus = status;
        // The refusal waits until the capture runs: the capture connects off the GUI thread, so
        // an early refusal could otherwise end the session before a single buffer is recorded.
        script.holdHandshake = true;
        peer.speech().setScript(script);
        peer.clearRequests();
        const qsizetype streamsBefore = peer.speech().streams().size();

        model->toggle();
        ASSERT_TRUE(waitForPhase(Phase::recording));
        speak(0.3);
        ASSERT_TRUE(processEventsUntil([&] { return peer.speech().streams().size() == streamsBefore + 1; }, waitMs));
        peer.speech().releaseHandshake();
        ASSERT_TRUE(waitForPhase(Phase::failed));
        EXPECT_EQ(model->status(), text);
        EXPECT_TRUE(model->hasBackup());
        // A refusal of the speech route leaves the account signed in; its status is fetched again.
        EXPECT_TRUE(account().signedIn());
        ASSERT_TRUE(processEventsUntil([&] { return accountCalls() == QList<QByteArray>{"GET /v1/account"} && !account().loading(); }, waitMs));
        EXPECT_TRUE(model->canRecord());
    }
}

TEST_F(SubscriptionDictationTest, ExhaustedMinutesFinishTheRecording)
{
    create();
    signIn();
    SpeechServicePeer::Script script;
    script.behaviour = Behaviour::quotaExhausted;
    peer.speech().setScript(script);
    QStringList statuses;
    QObject::connect(model.get(), &DictationModel::statusChanged, model.get(), [&] { statuses.append(model->status()); });

    model->toggle();
    ASSERT_TRUE(waitForPhase(Phase::recording));
    speak(0.5);
    ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::idle; }, waitMs)) << model->status().toStdString();
    EXPECT_TRUE(statuses.contains(minuteLimitFinishing)) << statuses.join(u" | "_s).toStdString();
    EXPECT_EQ(model->status(), copied);
    ASSERT_EQ(peer.speech().streams().size(), 1);
    EXPECT_EQ(peer.speech().streams().first().clientTexts(), QList<QByteArray>{R"({"type":"audio.done"})"});
}

TEST_F(SubscriptionDictationTest, ARetryPostsTheRawRecordingToTheRelay)
{
    create();
    signIn();
    SpeechServicePeer::Script refused;
    refused.behaviour = Behaviour::refuse;
    refused.refusalStatus = 503;
    peer.speech().setScript(refused);
    model->toggle();
    ASSERT_TRUE(waitForPhase(Phase::recording));
    speak(0.5);
    ASSERT_TRUE(waitForPhase(Phase::failed));
    const QByteArray kept = model->pcm();
    ASSERT_FALSE(kept.isEmpty());

    const std::pair<int, QString> answers[] = {
        {413, exceedsMinutes},
        {503, subscriptionBusy},
        {200, copied},
    };
    for (const auto &[status, text] : answers) {
        SCOPED_TRACE(status);
        SpeechServicePeer::Script answer;
        answer.uploadStatus = status;
        peer.speech().setScript(answer);
        model->retry();
        ASSERT_TRUE(processEventsUntil([&] { return !model->busy(); }, waitMs));
        EXPECT_EQ(model->status(), text);
        EXPECT_EQ(model->pcm(), kept);
    }
    EXPECT_EQ(fakes.clipboard.text, u"Transcribed again."_s);

    const auto uploads = peer.speech().uploads();
    ASSERT_EQ(uploads.size(), 3);
    for (const auto &upload : uploads) {
        EXPECT_TRUE(upload.problems.isEmpty()) << upload.problems.join(u"; "_s).toStdString();
        EXPECT_EQ(QUrl(QString::fromUtf8(upload.target)).path(), u"/v1/transcribe"_s);
        EXPECT_EQ(upload.contentType, "application/octet-stream");
        EXPECT_EQ(upload.authorization, "Bearer " + RelayServicePeer::token().toUtf8());
        EXPECT_EQ(upload.audio, kept);
    }
}

TEST_F(SubscriptionDictationTest, ARetryUsesItsSessionsSettingsAndRefreshesTheBalance)
{
    create();
    model->setVocabulary(u"Voxtrel"_s);
    signIn();
    ASSERT_FALSE(dictate(1.0).isEmpty());
    model->setLanguage(u"en"_s);
    model->setVocabulary(u"changed since"_s);
    peer.clearRequests();

    model->retry();
    ASSERT_TRUE(processEventsUntil([&] { return model->phase() == Phase::idle; }, waitMs)) << model->status().toStdString();
    EXPECT_EQ(model->status(), copied);
    const auto uploads = peer.speech().uploads();
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(QUrlQuery(QUrl(QString::fromUtf8(uploads.first().target))).queryItems(QUrl::FullyDecoded),
              (QList<std::pair<QString, QString>>{{u"language"_s, u"de"_s}, {u"keyterm"_s, u"Voxtrel"_s}}));
    ASSERT_TRUE(processEventsUntil([&] { return accountCalls().contains("GET /v1/account") && !account().loading(); }, waitMs));
}

TEST_F(SubscriptionDictationTest, ARetryRefusedByTheRelayLeavesTheAccountSignedIn)
{
    create();
    signIn();
    ASSERT_FALSE(dictate(0.5).isEmpty());
    const std::pair<int, QString> refusals[] = {
        {401, deniedSubscription},
        {402, noSubscriptionMinutes},
    };
    for (const auto &[status, text] : refusals) {
        SCOPED_TRACE(status);
        SpeechServicePeer::Script script;
        script.uploadStatus = status;
        script.uploadBody = R"({"error":"refused by the relay"})";
        peer.speech().setScript(script);
        model->retry();
        ASSERT_TRUE(waitForPhase(Phase::failed));
        EXPECT_EQ(model->status(), text);
        EXPECT_TRUE(model->hasBackup());
        EXPECT_TRUE(account().signedIn()) << "only the account's own calls end its session";
        waitForAccount();
    }

    // Signed out, the request cannot be built; its own text is shown and the recording stays.
    account().logout();
    waitForAccount();
    ASSERT_FALSE(account().signedIn());
    const qsizetype uploads = peer.speech().uploads().size();
    model->retry();
    ASSERT_TRUE(waitForPhase(Phase::failed));
    EXPECT_EQ(model->status(), noSubscriptionMinutes);
    EXPECT_TRUE(model->hasBackup());
    EXPECT_EQ(peer.speech().uploads().size(), uploads);
}

TEST_F(SubscriptionDictationTest, TheStoredSessionIsRestoredWithTheCredentials)
{
    fakes.secrets.setItem(tokenService, peer.baseURL(), RelayServicePeer::token().toUtf8());
    const DictationModel::CredentialLoader noKey = [] { return Result<QString>(QString()); };

    create(noKey, false);
    EXPECT_FALSE(account().loading()) << "preferences that are not kept restore nothing";
    EXPECT_FALSE(account().signedIn());

    create(noKey, true);
    waitForAccount();
    EXPECT_TRUE(account().signedIn());
    EXPECT_EQ(account().message(), subscriptionActive);
    EXPECT_TRUE(model->canRecord());
}

}
