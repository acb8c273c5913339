/*
 * Tests the Qt WebSocket client against a local TLS peer that plays a speech service and is
 * scripted per test. Helpers turn the callback-based receive and send calls into waits that pump
 * the event loop until the callback runs or a limit passes. The tests cover the handshake and its
 * status, frames in both directions, refused and failed handshakes, closing and destroying, and
 * the handshake, idle and lifetime time limits. They also cover a send held back while the peer
 * reads nothing, and a receiver that destroys its own connection.
 */
#include "QtWebSocketConnection.h"
#include "SpeechServicePeer.h"
#include "TestSupport.h"
#include "StatusTexts.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;
using namespace StatusTexts;
using platform::QtWebSocketConnection;
using Message = platform::WebSocketConnection::Message;
using Behaviour = SpeechServicePeer::Behaviour;

namespace {

// This bounds every wait. Passing tests finish long before it, so only a hang reaches the limit.
constexpr int waitMs = 15000;

// The encoded space in the query must reach the peer unchanged, as the handshake test checks. The
// default header is the one the other tests expect the peer to record.
QNetworkRequest streamRequest(const SpeechServicePeer &peer, const QByteArray &authorization = "Bearer test-key")
{
    QNetworkRequest request(QUrl(u"wss://%1/v1/stt?model=test&keyterm=a%20b"_s.arg(peer.apiHost())));
    request.setRawHeader("Authorization", authorization);
    return request;
}

// The optional tells a callback not yet run apart from a delivered result. A timeout returns its
// own error, so the test fails with a readable description.
Result<Message> receiveNext(platform::WebSocketConnection &connection)
{
    std::optional<Result<Message>> received;
    connection.receive([&](Result<Message> result) { received.emplace(std::move(result)); });
    if (!processEventsUntil([&] { return received.has_value(); }, waitMs))
        return OndrelError{u"nothing received in time"_s};
    return *received;
}

// Like receiveNext, but for sendBinary, whose callback reports when the send has completed or
// failed.
Result<void> sendAndWait(platform::WebSocketConnection &connection, const QByteArray &data, int timeoutMs = waitMs)
{
    std::optional<Result<void>> sent;
    connection.sendBinary(data, [&](Result<void> result) { sent.emplace(result); });
    if (!processEventsUntil([&] { return sent.has_value(); }, timeoutMs))
        return OndrelError{u"not sent in time"_s};
    return *sent;
}

// Errors become "error: " plus their description, so a failed ASSERT_EQ shows the error instead of
// an empty type. Data that is not a JSON object gives an empty string.
QString eventType(const Result<Message> &message)
{
    if (!message)
        return u"error: "_s + message.error().description();
    return QJsonDocument::fromJson(message.value().data).object().value(u"type"_s).toString();
}

// Opens a connection to `peer` and waits for "transcript.created".
void openAccepted(QtWebSocketConnection &connection, const SpeechServicePeer &peer)
{
    connection.open(streamRequest(peer));
    ASSERT_EQ(eventType(receiveNext(connection)), u"transcript.created"_s);
}

}

TEST(QtWebSocketConnectionTest, HandshakeCarriesTheRequestAndItsAuthorization)
{
    SpeechServicePeer peer;
    QtWebSocketConnection connection(SpeechServicePeer::clientTls());
    // The status is empty until a handshake answer arrives, and 101 is the HTTP status for a
    // successful protocol switch.
    EXPECT_EQ(connection.handshakeStatus(), std::nullopt);
    openAccepted(connection, peer);

    EXPECT_EQ(connection.handshakeStatus(), 101);
    ASSERT_EQ(peer.streams().size(), 1);
    EXPECT_EQ(peer.streams()[0].authorization, "Bearer test-key");
    EXPECT_EQ(peer.streams()[0].target, "/v1/stt?model=test&keyterm=a%20b");
    // Zero here, while RefusedHandshake expects the refusal status in this field.
    EXPECT_EQ(peer.streams()[0].refusedWith, 0);
}

// The parameter chooses whether the peer sends its events as binary or text frames; the connection
// must report each message with the kind it arrived as.
class RoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P(RoundTrip, BinaryChunksAndTheTextMessageReachThePeerAndEventsComeBack)
{
    const bool binaryEvents = GetParam();
    SpeechServicePeer peer;
    peer.setScript({.binaryEvents = binaryEvents});
    QtWebSocketConnection connection(SpeechServicePeer::clientTls());
    openAccepted(connection, peer);

    // The chunks are filled with distinct patterns, so bytes swapped, lost or repeated between
    // them would show when the peer's audio is compared below. The 70000-byte chunk exceeds the
    // 65535 bytes a 16-bit frame length can express.
    QByteArray first(3000, Qt::Uninitialized);
    QByteArray second(70000, Qt::Uninitialized); // needs the 64-bit frame length
    for (qsizetype i = 0; i < first.size(); ++i)
        first[i] = char(i * 7);
    for (qsizetype i = 0; i < second.size(); ++i)
        second[i] = char(i * 13 + 1);
    ASSERT_TRUE(sendAndWait(connection, first));
    const Result<Message> partial = receiveNext(connection);
    ASSERT_EQ(eventType(partial), u"transcript.partial"_s);
    EXPECT_EQ(partial.value().kind, binaryEvents ? Message::Kind::binary : Message::Kind::text);
    ASSERT_TRUE(sendAndWait(connection, second));
    EXPECT_EQ(eventType(receiveNext(connection)), u"transcript.partial"_s);

    std::optional<Result<void>> textSent;
    connection.sendText(u"{\"type\":\"audio.done\"}"_s, [&](Result<void> result) { textSent.emplace(result); });
    ASSERT_TRUE(processEventsUntil([&] { return textSent.has_value(); }));
    EXPECT_TRUE(*textSent);
    const Result<Message> done = receiveNext(connection);
    ASSERT_EQ(eventType(done), u"transcript.done"_s);
    EXPECT_EQ(QJsonDocument::fromJson(done.value().data).object().value(u"text"_s).toString(),
              u"Hello from the local peer."_s);

    const SpeechServicePeer::StreamRecord record = peer.streams().value(0);
    // The recorded audio must be exactly the two chunks in order. The text message is recorded
    // separately and must not appear in it.
    EXPECT_EQ(record.audio(), first + second);
    EXPECT_EQ(record.clientTexts(), QList<QByteArray>{"{\"type\":\"audio.done\"}"});
}

// The parameter names the instances "text" and "binary" instead of numbering them.
INSTANTIATE_TEST_SUITE_P(EventFrames, RoundTrip, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "binary" : "text"; });

// The status the peer refuses with, and the Authorization header the client sends.
struct Refusal
{
    int status;
    QByteArray authorization;

    friend void PrintTo(const Refusal &refusal, std::ostream *out)
    {
        *out << refusal.status << ' ' << refusal.authorization.toStdString();
    }
};

class RefusedHandshake : public ::testing::TestWithParam<Refusal>
{
};

TEST_P(RefusedHandshake, ReportsTheStatusAndReallyEnds)
{
    const Refusal refusal = GetParam();
    SpeechServicePeer peer;
    peer.setScript({.behaviour = Behaviour::refuse, .refusalStatus = refusal.status});
    QtWebSocketConnection connection(SpeechServicePeer::clientTls());
    // This opens directly rather than through openAccepted, because no transcript.created event is
    // expected.
    connection.open(streamRequest(peer, refusal.authorization));

    const Result<Message> received = receiveNext(connection);
    ASSERT_FALSE(received);
    EXPECT_EQ(connection.handshakeStatus(), refusal.status);
    // The description must contain the status number.
    EXPECT_TRUE(received.error().description().contains(QString::number(refusal.status)))
        << received.error().description().toStdString();
    // The peer keeps a refused connection open, so only the client can end it.
    EXPECT_TRUE(processEventsUntil([&] { return peer.openConnections() == 0; }, waitMs));
    ASSERT_EQ(peer.streams().size(), 1);
    EXPECT_EQ(peer.streams()[0].refusedWith, refusal.status);

    // Once ended, the connection keeps answering with its error.
    EXPECT_FALSE(receiveNext(connection));
    // After the connection has ended, a send also fails.
    EXPECT_FALSE(sendAndWait(connection, "late"));
}

// The name generator adds "_wrongKey" so the two 401 cases get distinct names, for example "401"
// and "401_wrongKey".
INSTANTIATE_TEST_SUITE_P(Statuses, RefusedHandshake,
                         ::testing::Values(Refusal{401, "Bearer test-key"}, Refusal{401, "Bearer wrong-key"},
                                           Refusal{402, "Bearer test-key"}, Refusal{403, "Bearer test-key"},
                                           Refusal{404, "Bearer test-key"}, Refusal{409, "Bearer test-key"},
                                           Refusal{413, "Bearer test-key"}, Refusal{429, "Bearer test-key"},
                                           Refusal{500, "Bearer test-key"}, Refusal{503, "Bearer test-key"}),
                         [](const auto &info) {
                             return std::to_string(info.param.status)
                                    + (info.param.authorization == "Bearer test-key" ? "" : "_wrongKey");
                         });

// A status is read only from the English phrase, in either letter case, with or without the text
// in parentheses. The four-digit 4041, 99 and 600 are all rejected, and any other text gives no
// status.
TEST(QtWebSocketConnectionTest, HandshakeStatusIsReadFromQtsErrorText)
{
    const struct
    {
        QString text;
        std::optional<int> status;
    } cases[] = {
        {u"QWebSocketPrivate::processHandshake: Unhandled http status code: 401 (Unauthorized)."_s, 401},
        {u"QWebSocketPrivate::processHandshake: Unhandled http status code: 503 (Service Unavailable)."_s, 503},
        {u"QWebSocketPrivate::processHandshake: Unhandled HTTP status code: 413 (Payload Too Large)."_s, 413},
        {u"Unhandled http status code: 404"_s, 404},
        {u"Unhandled http status code: 4041 (Odd)."_s, std::nullopt},
        {u"Unhandled http status code: 99 (Odd)."_s, std::nullopt},
        {u"Unhandled http status code: 600 (Odd)."_s, std::nullopt},
        {u"Connection refused"_s, std::nullopt},
        {u"The remote host closed the connection"_s, std::nullopt},
        {u"Nicht behandelter HTTP-Statuscode 401"_s, std::nullopt}, // a translated text cannot be read
        {QString(), std::nullopt},
    };
    for (const auto &item : cases)
        EXPECT_EQ(QtWebSocketConnection::handshakeStatusFromErrorText(item.text), item.status) << item.text.toStdString();
}

// A receiver still waiting at close is never called. The close code reaches the peer before the
// connection is destroyed.
TEST(QtWebSocketConnectionTest, CloseSendsCode1000AndDropsPendingCallbacks)
{
    SpeechServicePeer peer;
    {
        QtWebSocketConnection connection(SpeechServicePeer::clientTls());
        openAccepted(connection, peer);
        bool receiverCalled = false;
        connection.receive([&](Result<Message>) { receiverCalled = true; });
        connection.close(1000);
        EXPECT_TRUE(processEventsUntil([&] { return peer.streams().value(0).closeCode.has_value(); }, waitMs));
        EXPECT_FALSE(receiverCalled);
    } // destroyed right after closing: the close still completes
    // This waits after destruction, which shows that the closing exchange with the peer still
    // finishes once the object is gone.
    EXPECT_TRUE(processEventsUntil([&] { return peer.streams().value(0).ended; }, waitMs));
    EXPECT_EQ(peer.streams().value(0).closeCode, 1000);
}

// Unlike the previous test, no events are processed between close and destruction, so the close
// frame must leave after the object is gone.
TEST(QtWebSocketConnectionTest, DestroyingRightAfterCloseStillDeliversTheCloseFrame)
{
    SpeechServicePeer peer;
    {
        QtWebSocketConnection connection(SpeechServicePeer::clientTls());
        openAccepted(connection, peer);
        connection.close(1000);
    }
    EXPECT_TRUE(processEventsUntil([&] { return peer.streams().value(0).ended; }, waitMs));
    EXPECT_EQ(peer.streams().value(0).closeCode, 1000);
}

TEST(QtWebSocketConnectionTest, AnUntrustedCertificateFailsTheHandshake)
{
    SpeechServicePeer peer;
    // The default configuration does not trust the peer's test certificate. TLS therefore fails
    // before any HTTP request is sent, and no status is ever recorded.
    QtWebSocketConnection connection(QSslConfiguration::defaultConfiguration());
    connection.open(streamRequest(peer));

    const Result<Message> received = receiveNext(connection);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().domain(), u"WebSocket"_s);
    EXPECT_EQ(received.error().code(), int(QAbstractSocket::SslHandshakeFailedError))
        << received.error().description().toStdString();
    EXPECT_EQ(connection.handshakeStatus(), std::nullopt);
    EXPECT_TRUE(peer.streams().isEmpty()); // no request got through
}

TEST(QtWebSocketConnectionTest, ADroppedConnectionEndsTheNextReceive)
{
    SpeechServicePeer peer;
    // The peer drops the connection after the upgrade, so the status stays 101 while the next
    // receive gets a WebSocket error.
    peer.setScript({.behaviour = Behaviour::dropMidStream});
    QtWebSocketConnection connection(SpeechServicePeer::clientTls());
    openAccepted(connection, peer);
    ASSERT_TRUE(sendAndWait(connection, QByteArray(320, 'a')));

    const Result<Message> received = receiveNext(connection);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().domain(), u"WebSocket"_s);
    EXPECT_EQ(connection.handshakeStatus(), 101);
}

TEST(QtWebSocketConnectionTest, AServerThatNeverAnswersTheHandshakeTimesOut)
{
    SpeechServicePeer peer;
    peer.setScript({.behaviour = Behaviour::silentHandshake});
    // The peer never answers the upgrade. After 300 ms the connection reports requestTimedOut and
    // closes its side, which brings the peer's open count to zero.
    QtWebSocketConnection connection(SpeechServicePeer::clientTls(), {.handshake = std::chrono::milliseconds(300)});
    connection.open(streamRequest(peer));

    const Result<Message> received = receiveNext(connection);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().description(), requestTimedOut);
    EXPECT_EQ(connection.handshakeStatus(), std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return peer.openConnections() == 0; }, waitMs));
}

TEST(QtWebSocketConnectionTest, TheRequestsOwnTransferTimeoutBoundsTheHandshake)
{
    SpeechServicePeer peer;
    peer.setScript({.behaviour = Behaviour::silentHandshake});
    QtWebSocketConnection connection(SpeechServicePeer::clientTls()); // 60 s unless the request says otherwise
    QNetworkRequest request = streamRequest(peer);
    // The request's own 300 ms transfer timeout replaces the connection's default handshake limit.
    request.setTransferTimeout(300);
    connection.open(request);

    const Result<Message> received = receiveNext(connection);
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error().description(), requestTimedOut);
}

TEST(QtWebSocketConnectionTest, TrafficKeepsAConnectionAliveAndSilenceEndsIt)
{
    SpeechServicePeer peer;
    peer.setScript({.behaviour = Behaviour::neverCreated}); // reads everything, says nothing
    // The idle limit is 1.5 s. Sends every 20 ms or so for 4 s count as traffic even though the
    // peer never answers, so the pending receive stays unanswered until the sending stops.
    QtWebSocketConnection connection(SpeechServicePeer::clientTls(), {.idle = std::chrono::milliseconds(1500)});
    connection.open(streamRequest(peer));
    ASSERT_TRUE(processEventsUntil([&] { return connection.handshakeStatus() == 101; }, waitMs));

    std::optional<Result<Message>> received;
    connection.receive([&](Result<Message> result) { received.emplace(std::move(result)); });
    QElapsedTimer sending;
    sending.start();
    while (sending.elapsed() < 4000) { // well beyond the idle limit
        ASSERT_TRUE(sendAndWait(connection, QByteArray(100, 'x')));
        processEventsUntil([] { return false; }, 20);
    }
    EXPECT_FALSE(received.has_value());

    // Once the sends stop, the idle limit passes and the waiting receive gets requestTimedOut.
    ASSERT_TRUE(processEventsUntil([&] { return received.has_value(); }, waitMs));
    ASSERT_FALSE(*received);
    EXPECT_EQ(received->error().description(), requestTimedOut);
    EXPECT_TRUE(processEventsUntil([&] { return peer.openConnections() == 0; }, waitMs));
}

TEST(QtWebSocketConnectionTest, AConnectionEndsAtItsLifetimeEvenWhileBusy)
{
    SpeechServicePeer peer;
    // The lifetime is 1 s, so with constant sending some send must fail with requestTimedOut. The
    // 10000 iterations, each waiting at least 10 ms, bound the loop if the lifetime were never
    // enforced.
    QtWebSocketConnection connection(SpeechServicePeer::clientTls(), {.lifetime = std::chrono::milliseconds(1000)});
    openAccepted(connection, peer);

    std::optional<Error> ended;
    for (int i = 0; i < 10000 && !ended; ++i) {
        const Result<void> sent = sendAndWait(connection, QByteArray(100, 'x'));
        if (!sent)
            ended = sent.error();
        processEventsUntil([] { return false; }, 10);
    }
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->description(), requestTimedOut);
}

TEST(QtWebSocketConnectionTest, ASendCompletesOnlyOnceThePeerTakesTheBytes)
{
    SpeechServicePeer peer;
    peer.setScript({.behaviour = Behaviour::slowReading}); // reads nothing until told
    QtWebSocketConnection connection(SpeechServicePeer::clientTls());
    openAccepted(connection, peer);

    const QByteArray chunk(64 * 1024, 'p');
    qsizetype completed = 0;
    std::optional<Result<void>> pending;
    // pending is cleared before each send, so when a send stops completing within 2 s the loop
    // breaks with pending empty. That held-back send is the one checked after reading resumes.
    for (int i = 0; i < 4000; ++i) { // 256 MiB at most; the kernel's buffers hold far less
        pending.reset();
        connection.sendBinary(chunk, [&](Result<void> result) { pending.emplace(result); });
        if (!processEventsUntil([&] { return pending.has_value(); }, 2000))
            break;
        ASSERT_TRUE(*pending);
        ++completed;
    }
    ASSERT_FALSE(pending.has_value()) << "every send completed although the peer read nothing";
    // The bytes held back must reach at least the default limit, which is why that send did not
    // complete.
    EXPECT_GE(connection.unsentBytes(), QtWebSocketConnection::defaultUnsentLimit);

    peer.resumeReading();
    ASSERT_TRUE(processEventsUntil([&] { return pending.has_value(); }, waitMs));
    EXPECT_TRUE(*pending);
    // Every completed send plus the held-back one must arrive. For example, 10 completed sends
    // give 11 × 65536 = 720896 bytes at the peer.
    const qsizetype expected = (completed + 1) * chunk.size();
    EXPECT_TRUE(processEventsUntil([&] { return peer.streams().value(0).audio().size() == expected; }, waitMs));
}

TEST(QtWebSocketConnectionTest, AReceiverMayCloseAndDestroyItsConnection)
{
    // The receiver closes and then destroys the connection, or destroys it only. The peer records
    // code 1000 only in the first case.
    for (const bool closeFirst : {true, false}) {
        SpeechServicePeer peer;
        auto connection = std::make_unique<QtWebSocketConnection>(SpeechServicePeer::clientTls());
        openAccepted(*connection, peer);
        // The audio makes the peer send a partial; the send result itself is ignored.
        connection->sendBinary(QByteArray(320, 'a'), [](Result<void>) {});
        bool received = false;
        // The partial arrives while this receiver waits, so it is handed over from the socket's signal.
        connection->receive([&](Result<Message> message) {
            received = message.ok();
            if (closeFirst)
                connection->close(1000);
            connection.reset();
        });
        // The loop ends when the receiver has reset the pointer, so destruction from inside the
        // callback must not crash or hang.
        ASSERT_TRUE(processEventsUntil([&] { return !connection; }, waitMs));
        EXPECT_TRUE(received);
        EXPECT_TRUE(processEventsUntil([&] { return peer.streams().value(0).ended; }, waitMs));
        EXPECT_EQ(peer.streams().value(0).closeCode, closeFirst ? std::optional<int>(1000) : std::nullopt);
    }
}
