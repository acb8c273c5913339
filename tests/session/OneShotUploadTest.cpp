/*
 * Drives OneShotUpload against a local SpeechServicePeer over TLS. Each test builds a request with
 * uploadRequest and a body with STTRequest::multipart, then posts it through postAndWait, which
 * spins the event loop until the completion callback runs. The peer's Script picks its answer per
 * test: a status and body, or silence. Checks cover both the Reply or error OneShotUpload hands
 * back and what the peer recorded about the request, so the client's output and the peer's parsing
 * are held against each other.
 */
#include "session/OneShotUpload.h"
#include "STTRequest.h"
#include "SpeechServicePeer.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <QNetworkReply>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace StatusTexts;

namespace {

// Upper bound for each wait on the event loop, far above any timeout a test sets itself.
constexpr int waitMs = 15000;
// One fixed boundary, so the boundary in the header and in the body can both be compared with the
// same value.
const QString boundary = u"6F1C2A9E-0B3D-4E5F-8A7B-C1D2E3F40516"_s;

// Deterministic filler: byte i is the low byte of (i*31) xor (i>>8); i=1 gives 31, i=256 gives
// 7936 xor 1 = 7937, whose low byte is 1, so shifted or lost bytes make the comparison fail.
QByteArray somePcm(qsizetype size)
{
    // Left uninitialised because the loop writes every byte.
    QByteArray pcm(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        pcm[i] = char((i * 31) ^ (i >> 8));
    return pcm;
}

// A request to the peer's /v1/stt over https; the default bearer value is the one the peer
// accepts, as the wrong-key case's 401 shows.
QNetworkRequest uploadRequest(const SpeechServicePeer &peer, const QByteArray &contentType,
                              const QByteArray &authorization = "Bearer test-key")
{
    QNetworkRequest request(QUrl(u"https://%1/v1/stt"_s.arg(peer.apiHost())));
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("Content-Type", contentType);
    return request;
}

QByteArray multipartType(const QString &value)
{
    return "multipart/form-data; boundary=" + value.toUtf8();
}

// The callback stores the result; if none arrives within waitMs, an error saying so is returned,
// so the test fails on the assertion rather than waiting forever.
Result<OneShotUpload::Reply> postAndWait(OneShotUpload &upload, const QNetworkRequest &request, const QByteArray &body)
{
    std::optional<Result<OneShotUpload::Reply>> outcome;
    upload.post(request, body, [&](Result<OneShotUpload::Reply> result) { outcome.emplace(std::move(result)); });
    if (!processEventsUntil([&] { return outcome.has_value(); }, waitMs))
        return OndrelError{u"no answer in time"_s};
    return *outcome;
}

}

TEST(OneShotUploadTest, AMultipartUploadReachesThePeerIntact)
{
    SpeechServicePeer peer;
    OneShotUpload upload(SpeechServicePeer::clientTls());
    const QByteArray pcm = somePcm(96000);
    // The second text is split at the newline into two keyterm fields, in order, as the expected
    // list below shows.
    const QByteArray body = STTRequest::multipart(pcm, u"de"_s, u"Kubernetes\nbeta blocker"_s, boundary);

    const Result<OneShotUpload::Reply> reply = postAndWait(upload, uploadRequest(peer, multipartType(boundary)), body);
    ASSERT_TRUE(reply) << reply.error().description().toStdString();
    EXPECT_EQ(reply.value().status, 200);
    EXPECT_EQ(reply.value().body, R"({"text":"Transcribed again."})");

    ASSERT_EQ(peer.uploads().size(), 1);
    // An empty problem list means the peer's multipart parser found nothing malformed; both
    // boundaries must match the one given.
    const SpeechServicePeer::UploadRecord record = peer.uploads()[0];
    EXPECT_TRUE(record.problems.isEmpty()) << record.problems.join(u"; "_s).toStdString();
    EXPECT_EQ(record.authorization, "Bearer test-key");
    EXPECT_EQ(record.headerBoundary, boundary.toUtf8());
    EXPECT_EQ(record.bodyBoundary, boundary.toUtf8());
    // QList compares element by element, so the parts must come in exactly this order, repeated
    // keyterms included.
    const QList<QPair<QByteArray, QByteArray>> fields{{"model", "grok-voice-transcribe-2.0"},
                                                      {"audio_format", "pcm"},
                                                      {"sample_rate", "16000"},
                                                      {"language", "de"},
                                                      {"format", "true"},
                                                      {"keyterm", "Kubernetes"},
                                                      {"keyterm", "beta blocker"}};
    EXPECT_EQ(record.fields, fields);
    EXPECT_EQ(record.fileName, "dictation.pcm");
    EXPECT_EQ(record.audio, pcm);
}

// Any HTTP status, error statuses included, arrives as a Reply carrying the status and the peer's
// body unchanged, not as an error; one upload object serves every iteration while the script
// changes.
TEST(OneShotUploadTest, EveryHttpStatusComesBackAsAReply)
{
    SpeechServicePeer peer;
    OneShotUpload upload(SpeechServicePeer::clientTls());
    const QByteArray body = STTRequest::multipart(somePcm(640), QString(), QString(), boundary);
    for (const int status : {201, 400, 402, 404, 413, 429, 500, 503}) {
        SpeechServicePeer::Script script;
        script.uploadStatus = status;
        script.uploadContentType = "text/plain";
        script.uploadBody = "status " + QByteArray::number(status);
        peer.setScript(script);
        const Result<OneShotUpload::Reply> reply = postAndWait(upload, uploadRequest(peer, multipartType(boundary)), body);
        ASSERT_TRUE(reply) << status << ": " << reply.error().description().toStdString();
        EXPECT_EQ(reply.value().status, status);
        EXPECT_EQ(reply.value().body, script.uploadBody);
    }
}

// The peer itself turns down bad requests, which gives the clean problem lists in the other tests
// their meaning; each case still yields a Reply, only its status differs.
TEST(OneShotUploadTest, ThePeerRefusesMalformedUploads)
{
    SpeechServicePeer peer;
    OneShotUpload upload(SpeechServicePeer::clientTls());
    const QByteArray pcm = somePcm(640);
    const QByteArray good = STTRequest::multipart(pcm, QString(), QString(), boundary);
    QByteArray fileFirst = good;
    // Turns the first part into a file part, so a file part now comes before the last part.
    fileFirst.replace("name=\"model\"", "name=\"file\"; filename=\"dictation.pcm\"");
    // Besides the swapped boundaries: chopped(4) cuts off the end of the closing boundary, the
    // replaced prefix changes the model field, and the last body keeps a language but renames its
    // format field.
    const struct
    {
        const char *what;
        QByteArray contentType;
        QByteArray body;
        QByteArray authorization;
        int status;
    } cases[] = {
        {"well-formed", multipartType(boundary), good, "Bearer test-key", 200},
        {"wrong key", multipartType(boundary), good, "Bearer other", 401},
        {"header boundary differs", multipartType(u"another-boundary"_s), good, "Bearer test-key", 400},
        {"no boundary", "multipart/form-data", good, "Bearer test-key", 400},
        {"unclosed", multipartType(boundary), good.chopped(4), "Bearer test-key", 400},
        {"file part not last", multipartType(boundary), fileFirst, "Bearer test-key", 400},
        {"wrong model", multipartType(boundary), QByteArray(good).replace("grok-voice", "grok-other"), "Bearer test-key", 400},
        {"language without format", multipartType(boundary),
         STTRequest::multipart(pcm, u"de"_s, QString(), boundary).replace("name=\"format\"", "name=\"formats\""),
         "Bearer test-key", 400},
    };
    for (const auto &item : cases) {
        const Result<OneShotUpload::Reply> reply =
            postAndWait(upload, uploadRequest(peer, item.contentType, item.authorization), item.body);
        ASSERT_TRUE(reply) << item.what;
        EXPECT_EQ(reply.value().status, item.status) << item.what;
    }
}

// A silent peer takes the request and never answers; the request's own 300 ms transfer timeout
// ends it as an error with the timed-out status text, well within waitMs.
TEST(OneShotUploadTest, AnUnansweredUploadEndsAtTheRequestsTimeout)
{
    SpeechServicePeer peer;
    SpeechServicePeer::Script script;
    script.uploadSilent = true;
    peer.setScript(script);
    OneShotUpload upload(SpeechServicePeer::clientTls());
    QNetworkRequest request = uploadRequest(peer, multipartType(boundary));
    request.setTransferTimeout(300);

    const Result<OneShotUpload::Reply> reply =
        postAndWait(upload, request, STTRequest::multipart(somePcm(640), QString(), QString(), boundary));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().description(), requestTimedOut);
}

// The default SSL configuration does not trust the peer's certificate, so the handshake fails, the
// error carries Qt's handshake-failure code and the peer records no upload.
TEST(OneShotUploadTest, AnUntrustedCertificateFailsWithoutAReply)
{
    SpeechServicePeer peer;
    OneShotUpload upload(QSslConfiguration::defaultConfiguration());
    const Result<OneShotUpload::Reply> reply = postAndWait(
        upload, uploadRequest(peer, multipartType(boundary)), STTRequest::multipart({}, QString(), QString(), boundary));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code(), int(QNetworkReply::SslHandshakeFailedError));
    EXPECT_TRUE(peer.uploads().isEmpty());
}

TEST(OneShotUploadTest, CancellingAbandonsTheRequestAndItsConnection)
{
    SpeechServicePeer peer;
    SpeechServicePeer::Script script;
    script.uploadSilent = true;
    peer.setScript(script);
    OneShotUpload upload(SpeechServicePeer::clientTls());
    bool completed = false;
    upload.post(uploadRequest(peer, multipartType(boundary)),
                STTRequest::multipart(somePcm(640), QString(), QString(), boundary),
                [&](Result<OneShotUpload::Reply>) { completed = true; });
    // Cancels only once the peer holds the request, so the cancel hits a request in flight.
    ASSERT_TRUE(processEventsUntil([&] { return peer.uploads().size() == 1; }, waitMs));

    upload.cancel();
    // Cancelling closes the connection, seen as the peer's open connections reaching zero, and the
    // completion callback never runs.
    EXPECT_TRUE(processEventsUntil([&] { return peer.openConnections() == 0; }, waitMs));
    EXPECT_FALSE(completed);
}
