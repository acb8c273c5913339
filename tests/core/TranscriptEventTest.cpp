/*
 * Tests TranscriptEvent::decode, which turns one JSON message into an event or into an Error. Two
 * parameterised tables set out the accepted shapes and the rejected ones. The accepted table
 * covers which keys are read, empty fields for absent and null keys, escapes and raw UTF-8. Each
 * rejected row gives the error code and a word its description must hold. The other tests feed
 * truncated, non-UTF-8, deeply nested, very large and randomly mutated input, and each must decode
 * or fail with an error rather than crash.
 */
#include "TestSupport.h"
#include "TranscriptEvent.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace Qt::StringLiterals;

namespace {
// One accepted message and the event fields it must produce. An empty optional means the field
// must come out absent, and the table uses that both for a missing key and for a key set to null.
struct Decodes
{
    const char *json;
    QString type;
    std::optional<QString> text;
    std::optional<QString> message;
    std::optional<bool> isFinal;
    std::optional<bool> speechFinal;
};

class DecodesTable : public testing::TestWithParam<Decodes>
{
};

// Every known field is compared, so a row also fails if decode fills a field the message leaves
// out or sets to null. The error is streamed only when the assertion fails, so it is never read
// from a successful result.
TEST_P(DecodesTable, ReadsTheKnownKeys)
{
    const Decodes &expected = GetParam();
    auto decoded = TranscriptEvent::decode(QByteArray(expected.json));
    ASSERT_TRUE(decoded.ok()) << expected.json << ": " << decoded.error().description().toStdString();
    const TranscriptEvent &event = decoded.value();
    EXPECT_EQ(event.type, expected.type);
    EXPECT_EQ(event.text, expected.text);
    EXPECT_EQ(event.message, expected.message);
    EXPECT_EQ(event.isFinal, expected.isFinal);
    EXPECT_EQ(event.speechFinal, expected.speechFinal);
}

// The last rows show three things. Escapes, including a surrogate pair, decode to the same QString
// as raw UTF-8. Whitespace around the object and its keys is allowed. An empty type string still
// counts as a present type.
INSTANTIATE_TEST_SUITE_P(
    TranscriptEvent, DecodesTable,
    testing::Values(
        Decodes{R"({"type":"transcript.partial","text":"so the","is_final":true,"speech_final":false})",
                u"transcript.partial"_s, u"so the"_s, std::nullopt, true, false},
        Decodes{R"({"type":"transcript.created"})", u"transcript.created"_s, {}, {}, {}, {}},
        Decodes{R"({"type":"x","text":null,"message":null,"is_final":null,"speech_final":null})", u"x"_s, {}, {}, {}, {}},
        Decodes{R"({"type":"error","message":"Bad audio"})", u"error"_s, {}, u"Bad audio"_s, {}, {}},
        Decodes{R"({"speech_final":true,"text":" Final. ","type":"transcript.done"})", u"transcript.done"_s,
                u" Final. "_s, {}, {}, true},
        // Keys of other names, of any type, are ignored.
        Decodes{R"({"type":"transcript.partial","text":"a","Text":5,"isFinal":"yes","words":[{"w":1}],"start":0.5})",
                u"transcript.partial"_s, u"a"_s, {}, {}, {}},
        Decodes{"{\"type\":\"transcript.partial\",\"text\":\"Gr\\u00fc\\u00dfe \\ud83d\\ude00 \\\"q\\\"\"}",
                u"transcript.partial"_s, u"Grüße 😀 \"q\""_s, {}, {}, {}},
        Decodes{"{\"type\":\"transcript.partial\",\"text\":\"Grüße\"}", u"transcript.partial"_s, u"Grüße"_s, {}, {}, {}},
        Decodes{" \r\n\t{ \"type\" : \"\" , \"text\" : \"\" } \n", u""_s, u""_s, {}, {}, {}}));

// One rejected message with its expected numeric error code and a word its description must
// contain. That word is usually the quoted key name, so each row also checks that the error points
// at the right key.
struct Fails
{
    const char *json;
    int code;
    const char *mentions; // a word the error's description must contain
};

class FailsTable : public testing::TestWithParam<Fails>
{
};

// Besides the code and the wording, every failure must be of platform kind and end in a period.
TEST_P(FailsTable, FailsTheWholeMessage)
{
    const Fails &expected = GetParam();
    auto decoded = TranscriptEvent::decode(QByteArray(expected.json));
    ASSERT_FALSE(decoded.ok()) << expected.json;
    const Error &error = decoded.error();
    EXPECT_EQ(error.kind(), Error::Kind::platform);
    EXPECT_EQ(error.code(), expected.code) << expected.json;
    EXPECT_TRUE(error.description().contains(QString::fromUtf8(expected.mentions)))
        << expected.json << ": " << error.description().toStdString();
    EXPECT_TRUE(error.description().endsWith(u'.')) << "shown inside a sentence";
}

// The codes decode is expected to report; only these values are compared, against Error::code().
constexpr int notJson = 1, notAnObject = 2, missingType = 3, wrongType = 4;

// A key named exactly type must be present and not null. Other known keys may be absent or null,
// but when present they need their own JSON type: {"type":null} gives missingType and {"type":1}
// gives wrongType. A top-level array gives notAnObject, while a bare string, number, null, empty
// text, single quotes, a trailing comma or a second object all give notJson.
INSTANTIATE_TEST_SUITE_P(
    TranscriptEvent, FailsTable,
    testing::Values(
        Fails{R"({})", missingType, "\"type\""},
        Fails{R"({"text":"a"})", missingType, "\"type\""},
        Fails{R"({"type":null,"text":"a"})", missingType, "\"type\""},
        Fails{R"({"Type":"transcript.partial"})", missingType, "\"type\""},
        Fails{R"({"type":1})", wrongType, "\"type\""},
        Fails{R"({"type":["x"]})", wrongType, "\"type\""},
        Fails{R"({"type":"x","text":1})", wrongType, "\"text\""},
        Fails{R"({"type":"x","text":true})", wrongType, "\"text\""},
        Fails{R"({"type":"x","message":{}})", wrongType, "\"message\""},
        Fails{R"({"type":"x","is_final":"true"})", wrongType, "\"is_final\""},
        Fails{R"({"type":"x","is_final":0})", wrongType, "\"is_final\""},
        Fails{R"({"type":"x","speech_final":1})", wrongType, "\"speech_final\""},
        Fails{R"({"type":"x","speech_final":[true]})", wrongType, "\"speech_final\""},
        // The first failure in key order is the one reported.
        Fails{R"({"speech_final":"no","is_final":"no","message":2,"text":3,"type":4})", wrongType, "\"type\""},
        Fails{R"({"speech_final":"no","is_final":"no","message":2,"text":3,"type":"x"})", wrongType, "\"text\""},
        Fails{R"({"speech_final":"no","is_final":"no","message":2,"type":"x"})", wrongType, "\"message\""},
        Fails{R"({"speech_final":"no","is_final":"no","type":"x"})", wrongType, "\"is_final\""},
        Fails{R"([])", notAnObject, "object"},
        Fails{R"([{"type":"transcript.done","text":"a"}])", notAnObject, "object"},
        Fails{R"("transcript.done")", notJson, "JSON"},
        Fails{R"(42)", notJson, "JSON"},
        Fails{R"(null)", notJson, "JSON"},
        Fails{"", notJson, "JSON"},
        Fails{"   ", notJson, "JSON"},
        Fails{R"({'type':'x'})", notJson, "JSON"},
        Fails{R"({"type":"x"} {"type":"y"})", notJson, "JSON"},
        Fails{R"({"type":"x",})", notJson, "JSON"}));

// Hostile or broken input must end as a decoding error (or a decoded event), never a crash.
TEST(TranscriptEventGarbage, EveryTruncationOfAMessageFails)
{
    // The escaped quotes in the text mean some prefixes end in the middle of an escape. The loop
    // stops one byte short of the full size, so every cut from empty upward must fail, because the
    // closing brace comes last.
    const QByteArray message = R"({"type":"transcript.partial","text":"so \"the\" plan","is_final":true,"speech_final":null})";
    ASSERT_TRUE(TranscriptEvent::decode(message).ok());
    for (qsizetype length = 0; length < message.size(); ++length) {
        auto decoded = TranscriptEvent::decode(message.first(length));
        EXPECT_FALSE(decoded.ok()) << message.first(length).constData();
    }
}

TEST(TranscriptEventGarbage, NonUtf8BytesFail)
{
    const QByteArrayList bytes{
        "\xff",                                   // never valid in UTF-8
        "\xe9",                                   // Latin-1 é
        "\xc3",                                   // a sequence cut short
        "\xc0\xaf",                               // overlong encoding of "/"
        "\xed\xa0\x80",                           // an encoded UTF-16 surrogate
        "\xf4\x90\x80\x80",                       // beyond U+10FFFF
    };
    // Each bad sequence is tried inside the text value, inside the type value and before an
    // otherwise valid object, so rejection cannot depend on where the bytes sit. Failures are
    // printed as hex because the input is not printable text.
    for (const QByteArray &bad : bytes) {
        const QByteArray inText = R"({"type":"transcript.partial","text":"a)" + bad + R"("})";
        EXPECT_FALSE(TranscriptEvent::decode(inText).ok()) << inText.toHex().constData();
        const QByteArray inType = R"({"type":")" + bad + R"("})";
        EXPECT_FALSE(TranscriptEvent::decode(inType).ok()) << inType.toHex().constData();
        EXPECT_FALSE(TranscriptEvent::decode(bad + R"({"type":"x"})").ok()) << bad.toHex().constData();
    }
}

// A hundred levels of arrays under a key that decode ignores must still succeed. Rejecting deeper
// input, as the next test requires, must not reject input this shallow.
TEST(TranscriptEventGarbage, ModestNestingInUnknownKeysIsIgnored)
{
    const QByteArray nested = R"({"type":"x","extra":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
    auto decoded = TranscriptEvent::decode(nested);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value().type, u"x"_s);
}

// Depth 100000 must end in notJson rather than exhaust anything. The inputs are balanced arrays,
// objects nested through their type value, deep arrays under an unknown key, and brackets or
// braces that are never closed.
TEST(TranscriptEventGarbage, DeepNestingFailsCleanly)
{
    constexpr int depth = 100'000;
    // Each level opens an object whose type value is the next object. The innermost gets "x" and
    // every level is then closed, so the text is well formed but very deep.
    QByteArray objects;
    for (int i = 0; i < depth; ++i)
        objects += R"({"type":)";
    objects += R"("x")" + QByteArray(depth, '}');
    const QByteArrayList inputs{
        QByteArray(depth, '[') + QByteArray(depth, ']'),
        objects,
        R"({"type":"x","extra":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}",
        QByteArray(depth, '['), // never closed
        QByteArray(depth, '{'),
    };
    for (const QByteArray &input : inputs) {
        auto decoded = TranscriptEvent::decode(input);
        // ASSERT stops at the first input that decodes. Only the first 40 bytes are printed, since
        // each input is over 100000 bytes long.
        ASSERT_FALSE(decoded.ok()) << input.first(40).constData();
        EXPECT_EQ(decoded.error().code(), notJson);
    }
}

TEST(TranscriptEventGarbage, HugeStringsDecodeOrFailCleanly)
{
    // 50 MiB of one letter checks that size alone is no reason to fail. A long text value is kept
    // at full length and a long unknown key is skipped. An unterminated string, a bare run of
    // letters and bytes that are not UTF-8 must still fail.
    constexpr qsizetype size = 50 * 1024 * 1024;
    const QByteArray huge(size, 'a');

    auto text = TranscriptEvent::decode(R"({"type":"transcript.partial","text":")" + huge + R"("})");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value().text->size(), size);

    auto unknownKey = TranscriptEvent::decode(R"({"type":"x",")" + huge + R"(":1})");
    ASSERT_TRUE(unknownKey.ok());
    EXPECT_EQ(unknownKey.value().type, u"x"_s);

    EXPECT_FALSE(TranscriptEvent::decode(R"({"type":"x","text":")" + huge).ok()) << "unterminated";
    EXPECT_FALSE(TranscriptEvent::decode(huge).ok());
    EXPECT_FALSE(TranscriptEvent::decode(QByteArray(size, '\xff')).ok());
}

TEST(TranscriptEventGarbage, RandomBytesAndMutatedMessagesNeverCrash)
{
    // A fixed seed makes every run try the same 5000 inputs, so any failure can be reproduced.
    std::mt19937 random(20240611);
    const QByteArray message = R"({"type":"transcript.partial","text":"so the plan","is_final":false,"speech_final":true})";
    int decodedCount = 0;
    for (int round = 0; round < 5000; ++round) {
        QByteArray input = message;
        // Each round makes one to four edits, each overwriting, removing or inserting one random
        // byte. The isEmpty check keeps the modulo from ever being taken of a zero size.
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits && !input.isEmpty(); ++e) {
            const auto at = qsizetype(random() % quint32(input.size()));
            switch (random() % 3) {
            case 0: input[at] = char(random() % 256); break;
            case 1: input.remove(at, 1); break;
            default: input.insert(at, char(random() % 256)); break;
            }
        }
        auto decoded = TranscriptEvent::decode(input);
        if (decoded.ok()) {
            ++decodedCount;
            // An input that decodes must still contain the type key, since decode requires it, and
            // one that fails must carry a non-empty description.
            EXPECT_TRUE(input.contains("type")) << input.constData();
        } else {
            EXPECT_FALSE(decoded.error().description().isEmpty());
        }
    }
    // Most single edits break the message; some (inside a string value) keep it valid.
    EXPECT_GT(decodedCount, 0);
    // The two bounds together show that the mutations reach both outcomes rather than all failing
    // or all passing.
    EXPECT_LT(decodedCount, 5000);
}
}
