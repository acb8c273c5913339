/*
 * Tests STTRequest, which builds the requests for transcription. It makes a streaming URL whose
 * query lists fixed audio settings, an optional language and one keyterm per vocabulary term. It
 * also makes a multipart upload body and a WAV wrapper for 16 kHz mono 16-bit PCM. terms() turns a
 * vocabulary text into the term list, and the tests pin its trimming, its hundred-line limit and
 * its cut at fifty characters. The URL tests decode the query as a server would, so escaping is
 * checked in its wire form.
 */
#include "STTRequest.h"

#include "BuildConfig.h"
#include "TestSupport.h"

#include <QUrlQuery>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
using Items = QList<std::pair<QString, QString>>;

// These fixed query items start every streaming URL, in this order.
const Items leadingItems{
    {u"model"_s, u"grok-voice-transcribe-2.0"_s}, {u"encoding"_s, u"pcm"_s}, {u"sample_rate"_s, u"16000"_s},
    {u"channels"_s, u"1"_s}, {u"interim_results"_s, u"true"_s},
};

Items decodedQuery(const QUrl &url)
{
    // What a server sees: the query of the encoded URL as it goes on the wire.
    const QUrl received = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
    Items items;
    for (const auto &[name, value] : QUrlQuery(received).queryItems(QUrl::FullyDecoded))
        items.append({name, value});
    return items;
}

TEST(STTRequest, Model)
{
    EXPECT_EQ(STTRequest::model(), u"grok-voice-transcribe-2.0"_s);
}

struct TermsCase
{
    const char *name;
    QString vocabulary;
    QStringList terms;
};

void PrintTo(const TermsCase &c, std::ostream *out) { *out << c.name; }

class Terms : public testing::TestWithParam<TermsCase>
{
};

TEST_P(Terms, ParsesTheVocabulary)
{
    EXPECT_EQ(STTRequest::terms(GetParam().vocabulary), GetParam().terms);
}

const QString fortyNine = QString(49, u'a');

// Trimming also removes Unicode spaces such as the no-break and em spaces. Only line feeds split
// lines, so carriage returns, line separators, commas and semicolons stay inside a term, and
// duplicates and order are kept. The fifty-character cut is made before trimming and counts
// user-perceived characters. A pair of regional indicators, an accented letter, a joined family
// emoji or an astral letter therefore each count once and are never split.
INSTANTIATE_TEST_SUITE_P(
    STTRequest, Terms,
    testing::Values(
        TermsCase{"Empty", u""_s, {}},
        TermsCase{"OnlyBlankLines", u"\n\n  \n\t\r\n\u00a0\n"_s, {}},
        TermsCase{"LinesInOrder", u"Kubernetes\nbeta blocker"_s, {u"Kubernetes"_s, u"beta blocker"_s}},
        TermsCase{"Trimmed", u"  Redis  \n\tPostgres\r\n\u2003Grüße\u0085"_s, {u"Redis"_s, u"Postgres"_s, u"Grüße"_s}},
        TermsCase{"TwoSpacesDropped", u"a\n  \nb\n"_s, {u"a"_s, u"b"_s}},
        TermsCase{"DuplicatesKept", u"x\ny\nx\nx"_s, {u"x"_s, u"y"_s, u"x"_s, u"x"_s}},
        TermsCase{"OnlyLineFeedsSplit", u"a\rb\u2028c, d; e"_s, {u"a\rb\u2028c, d; e"_s}},
        TermsCase{"SixtyCharactersCutToFifty", QString(60, u'x'), {QString(50, u'x')}},
        TermsCase{"FiftyCharactersKept", QString(50, u'x'), {QString(50, u'x')}},
        TermsCase{"NotTrimmedAfterTheCut", fortyNine + u" tail"_s, {fortyNine + u" "_s}},
        TermsCase{"FlagAtTheCutCountsOnce", fortyNine + u"🇩🇪🇫🇷"_s, {fortyNine + u"🇩🇪"_s}},
        TermsCase{"CombiningAccentStaysWithItsLetter", fortyNine + u"e\u0301z"_s, {fortyNine + u"e\u0301"_s}},
        TermsCase{"FamilyEmojiCountsOnce", fortyNine + u"👨\u200d👩\u200d👧x"_s, {fortyNine + u"👨\u200d👩\u200d👧"_s}},
        TermsCase{"AstralLettersCountOnce", QString(60, u'x').replace(u"x"_s, u"𝒳"_s),
                  {QString(50, u'x').replace(u"x"_s, u"𝒳"_s)}}),
    [](const testing::TestParamInfo<TermsCase> &info) { return std::string(info.param.name); });

TEST(STTRequest, TermsKeepTheFirstHundredNonBlankLines)
{
    QString vocabulary;
    QStringList expected;
    for (int i = 1; i <= 120; ++i) {
        // Each term is followed by blank lines that do not count toward the hundred.
        vocabulary += u"term%1\n\n   \n"_s.arg(i);
        if (i <= 100)
            expected.append(u"term%1"_s.arg(i));
    }
    EXPECT_EQ(STTRequest::terms(vocabulary), expected);
}

TEST(STTRequest, StreamingURLOfTheExample)
{
    const QUrl url = STTRequest::streamingURL(u"de"_s, u"Kubernetes\nbeta blocker"_s, u"api.example.com"_s);
    // Here language is followed by format=true after the fixed items. Each term becomes its own
    // keyterm item, with a space encoded as %20.
    EXPECT_EQ(url.toEncoded(),
              "wss://api.example.com/v1/stt?model=grok-voice-transcribe-2.0&encoding=pcm&sample_rate=16000"
              "&channels=1&interim_results=true&language=de&format=true&keyterm=Kubernetes&keyterm=beta%20blocker");
    const Items expected = leadingItems + Items{{u"language"_s, u"de"_s}, {u"format"_s, u"true"_s},
                                                {u"keyterm"_s, u"Kubernetes"_s}, {u"keyterm"_s, u"beta blocker"_s}};
    EXPECT_EQ(decodedQuery(url), expected);
}

TEST(STTRequest, StreamingURLWithoutLanguageOrTerms)
{
    const QUrl url = STTRequest::streamingURL(u""_s, u"\n  \n"_s, u"api.example.com"_s);
    EXPECT_EQ(decodedQuery(url), leadingItems);
    // An empty language and a blank vocabulary drop the keyterm, language and format items
    // entirely.
    EXPECT_FALSE(url.toEncoded().contains("keyterm"));
    EXPECT_FALSE(url.toEncoded().contains("language"));
    EXPECT_FALSE(url.toEncoded().contains("format"));
}

TEST(STTRequest, StreamingURLCarriesAPortAndTheDefaultHost)
{
    const QUrl local = STTRequest::streamingURL(u""_s, u""_s, u"127.0.0.1:8443"_s);
    EXPECT_EQ(local.scheme(), u"wss"_s);
    EXPECT_EQ(local.host(), u"127.0.0.1"_s);
    EXPECT_EQ(local.port(), 8443);
    EXPECT_EQ(local.path(), u"/v1/stt"_s);

    const QUrl production = STTRequest::streamingURL(u""_s, u""_s, QString::fromLatin1(BuildConfig::apiHost));
    EXPECT_EQ(production.host(), QString::fromLatin1(BuildConfig::apiHost));
    // Port -1 means the URL carries no explicit port, so the default host string includes none.
    EXPECT_EQ(production.port(), -1);
    EXPECT_TRUE(production.isValid());
}

TEST(STTRequest, EveryTermArrivesAsExactlyOneValue)
{
    const QStringList tricky{
        u"beta blocker"_s, u"R&D"_s, u"x=y"_s, u"C#"_s, u"C++"_s, u"a+b=c&d#e"_s, u"100%"_s, u"%20"_s,
        u"Grüße"_s, u"日本語"_s, u"🇩🇪 flag"_s, u"what?/no"_s, u"semi;colon"_s, u"quote\"'"_s, u"[brackets]"_s,
    };
    const QString language = u" pt-BR&x=1 "_s; // sent as given, not trimmed
    const QUrl url = STTRequest::streamingURL(language, tricky.join(u'\n'), u"api.example.com"_s);

    Items expected = leadingItems + Items{{u"language"_s, language}, {u"format"_s, u"true"_s}};
    for (const QString &term : tricky)
        expected.append({u"keyterm"_s, term});
    EXPECT_EQ(decodedQuery(url), expected);

    // Nothing a form decoder reads as a separator or a space stays unencoded inside a value.
    const QByteArray query = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemovePath).mid(1);
    // With n items there are n-1 separators and n equal signs, so no value contains a raw & or =.
    EXPECT_EQ(query.count('&'), expected.size() - 1) << query.constData();
    EXPECT_EQ(query.count('='), expected.size()) << query.constData();
    EXPECT_FALSE(query.contains('+')) << query.constData();
    EXPECT_FALSE(query.contains('#')) << query.constData();
    EXPECT_FALSE(query.contains(' ')) << query.constData();
    // A raw + would be read as a space by a form decoder, so it must appear as %2B; non-ASCII text
    // goes as UTF-8 percent escapes.
    EXPECT_TRUE(query.contains("keyterm=C%2B%2B&")) << query.constData();
    EXPECT_TRUE(query.contains("keyterm=Gr%C3%BC%C3%9Fe&")) << query.constData();
}

TEST(STTRequest, MultipartOfTheExample)
{
    // The PCM holds a CRLF and bytes that look like the closing boundary, and the body must copy
    // them byte for byte.
    const QByteArray pcm("\x00\x01\xff\xfe\r\n--B--\r\n", 13);
    const QByteArray expected = "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngrok-voice-transcribe-2.0\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"audio_format\"\r\n\r\npcm\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"sample_rate\"\r\n\r\n16000\r\n"
                                "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.pcm\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\n"_ba
                                + pcm + "\r\n--B--\r\n"_ba;
    EXPECT_EQ(STTRequest::multipart(pcm, u""_s, u""_s, u"B"_s), expected);
}

TEST(STTRequest, MultipartWithLanguageAndTerms)
{
    const QString boundary = u"Boundary-7C1D"_s;
    // The second term is trimmed, but & stays raw because multipart values are not URL-encoded.
    // Language and format follow sample_rate, and the keyterms come before the file part.
    const QByteArray body = STTRequest::multipart("PCM", u"de"_s, u"Kubernetes\n  Grüße & Co  \n"_s, boundary);
    const QByteArray expected = "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ngrok-voice-transcribe-2.0\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"audio_format\"\r\n\r\npcm\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"sample_rate\"\r\n\r\n16000\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nde\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"format\"\r\n\r\ntrue\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"keyterm\"\r\n\r\nKubernetes\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"keyterm\"\r\n\r\nGr\xc3\xbc\xc3\x9f" "e & Co\r\n"
                                "--Boundary-7C1D\r\nContent-Disposition: form-data; name=\"file\"; filename=\"dictation.pcm\"\r\n"
                                "Content-Type: application/octet-stream\r\n\r\nPCM\r\n--Boundary-7C1D--\r\n"_ba;
    EXPECT_EQ(body, expected);
}

TEST(STTRequest, MultipartOfEmptyPCMStillHasTheFilePart)
{
    const QByteArray body = STTRequest::multipart({}, u""_s, u""_s, u"B"_s);
    EXPECT_TRUE(body.endsWith("name=\"file\"; filename=\"dictation.pcm\"\r\n"
                              "Content-Type: application/octet-stream\r\n\r\n\r\n--B--\r\n"))
        << body.constData();
    EXPECT_FALSE(body.contains("keyterm"));
    EXPECT_FALSE(body.contains("language"));
    // Only the file part carries a Content-Type header.
    EXPECT_EQ(body.count("Content-Type"), 1);
}

// These read little-endian WAV header fields at byte offsets into the file.
quint32 u32At(const QByteArray &bytes, int offset) { return qFromLittleEndian<quint32>(bytes.constData() + offset); }
quint16 u16At(const QByteArray &bytes, int offset) { return qFromLittleEndian<quint16>(bytes.constData() + offset); }

TEST(STTRequest, WavOfEmptyPCMIsExactlyTheHeader)
{
    // The expected value is a 44-byte header whose data size is zero, with nothing after it.
    const QByteArray expected("RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00"
                              "\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00"
                              "data\x00\x00\x00\x00",
                              44);
    EXPECT_EQ(STTRequest::wav({}), expected);
}

TEST(STTRequest, WavHeaderFields)
{
    const struct
    {
        qsizetype pcmSize;
    } cases[] = {{32'000}, {3}, {1}};
    for (const auto &c : cases) {
        QByteArray pcm(c.pcmSize, Qt::Uninitialized);
        for (qsizetype i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7 + 3);
        const QByteArray file = STTRequest::wav(pcm);
        ASSERT_EQ(file.size(), 44 + c.pcmSize) << "no pad byte, no other chunk";
        EXPECT_EQ(file.first(4), "RIFF");
        // The RIFF size counts everything after the first eight bytes, which is 36 header bytes
        // plus the data, so 32000 bytes of PCM give 32036.
        EXPECT_EQ(u32At(file, 4), quint32(c.pcmSize + 36));
        EXPECT_EQ(file.sliced(8, 8), "WAVEfmt ");
        EXPECT_EQ(u32At(file, 16), 16u);
        EXPECT_EQ(u16At(file, 20), 1u);
        EXPECT_EQ(u16At(file, 22), 1u);
        EXPECT_EQ(u32At(file, 24), 16000u);
        // A byte rate of 32000 is 16000 samples per second times 2 bytes per mono 16-bit frame,
        // which matches a block align of 2 and 16 bits.
        EXPECT_EQ(u32At(file, 28), 32000u);
        EXPECT_EQ(u16At(file, 32), 2u);
        EXPECT_EQ(u16At(file, 34), 16u);
        EXPECT_EQ(file.sliced(36, 4), "data");
        EXPECT_EQ(u32At(file, 40), quint32(c.pcmSize));
        EXPECT_EQ(file.sliced(44), pcm);
    }
    // A second call with different content gives the same sizes, so the header depends only on the
    // length.
    const QByteArray second = STTRequest::wav(QByteArray(32'000, '\0'));
    EXPECT_EQ(u32At(second, 4), 32036u);
    EXPECT_EQ(u32At(second, 40), 32000u);
}
}
