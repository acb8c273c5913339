/*
 * Builds the speech-to-text request in two forms: a wss URL whose query carries the streaming
 * settings, and a multipart body for a one-shot upload. Both add the language and vocabulary
 * fields from languageAndTerms() after their own leading fields. terms() splits the vocabulary
 * into lines, trims them, drops blank ones and caps their count and length. encodedQuery()
 * percent-encodes every name and value. wav() wraps raw PCM in a 44-byte header for 16 kHz mono
 * 16-bit audio.
 */
#include "STTRequest.h"

#include <QTextBoundaryFinder>
#include <QtEndian>

#include <array>
#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype maximumTerms = 100;
constexpr qsizetype maximumTermLength = 50; // user-perceived characters
constexpr quint32 wavHeaderSize = 44;

using Field = std::pair<QByteArray, QByteArray>;

// The first `count` grapheme clusters of `text`.
QString leadingCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    // Each boundary step covers one grapheme cluster, so a combined character counts once.
    // Example: count 2 on "héllo" stops at position 2 and returns "hé"; on "a" the second step
    // returns -1, so the whole text comes back.
    while (seen < count && (position = finder.toNextBoundary()) != -1)
        ++seen;
    if (position == -1)
        return text;
    return text.first(position);
}

// The settings shared by the streaming query and the one-shot form, after their leading items.
QList<Field> languageAndTerms(const QString &language, const QString &vocabulary)
{
    QList<Field> fields;
    // format is sent only together with a language; without a language neither field appears.
    if (!language.isEmpty()) {
        fields.append({"language"_ba, language.toUtf8()});
        fields.append({"format"_ba, "true"_ba});
    }
    for (const QString &term : STTRequest::terms(vocabulary))
        fields.append({"keyterm"_ba, term.toUtf8()});
    return fields;
}

void appendLittleEndian32(char *&out, quint32 value)
{
    qToLittleEndian(value, out);
    out += 4;
}

void appendLittleEndian16(char *&out, quint16 value)
{
    qToLittleEndian(value, out);
    out += 2;
}

void appendBytes(char *&out, const char (&text)[5])
{
    std::memcpy(out, text, 4);
    out += 4;
}
}

QString STTRequest::model()
{
    return u"grok-voice-transcribe-2.0"_s;
}

QStringList STTRequest::terms(const QString &vocabulary)
{
    QStringList result;
    // SkipEmptyParts drops empty lines, and lines of only whitespace are dropped after trimming.
    // Example: "foo\n  \n bar " gives "foo" and "bar".
    for (QStringView line : QStringView(vocabulary).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        result.append(leadingCharacters(trimmed.toString(), maximumTermLength));
        // Lines after the hundredth kept term are ignored.
        if (result.size() == maximumTerms)
            break;
    }
    return result;
}

QUrl STTRequest::streamingURL(const QString &language, const QString &vocabulary, const QString &apiHost)
{
    QList<Field> items{
        {"model"_ba, model().toUtf8()},
        {"encoding"_ba, "pcm"_ba},
        {"sample_rate"_ba, "16000"_ba},
        {"channels"_ba, "1"_ba},
        {"interim_results"_ba, "true"_ba},
    };
    items.append(languageAndTerms(language, vocabulary));

    QUrl url;
    url.setScheme(u"wss"_s);
    // setAuthority accepts a host with a port, so apiHost may carry one.
    url.setAuthority(apiHost);
    url.setPath(endpointPath());
    // encodedQuery() has already percent-encoded the whole query.
    url.setQuery(encodedQuery(items), QUrl::StrictMode);
    return url;
}

QString STTRequest::endpointPath()
{
    return u"/v1/stt"_s;
}

QUrl STTRequest::oneShotURL(const QString &apiHost)
{
    QUrl url;
    url.setScheme(u"https"_s);
    url.setAuthority(apiHost);
    url.setPath(endpointPath());
    return url;
}

QString STTRequest::encodedQuery(const QList<std::pair<QByteArray, QByteArray>> &items)
{
    // Everything but the unreserved characters is percent-encoded, so "&", "=", "#", "+" and
    // spaces inside a term cannot split or end its value.
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query.append('&');
        // Example: the term "C&A" becomes keyterm=C%26A.
        query.append(QByteArray(name).toPercentEncoding()).append('=').append(QByteArray(value).toPercentEncoding());
    }
    // After percent-encoding only ASCII remains, so the Latin-1 decoding is exact.
    return QString::fromLatin1(query);
}

QByteArray STTRequest::multipart(const QByteArray &pcm, const QString &language, const QString &vocabulary,
                                 const QString &boundary)
{
    QList<Field> fields{
        {"model"_ba, model().toUtf8()},
        {"audio_format"_ba, "pcm"_ba},
        {"sample_rate"_ba, "16000"_ba},
    };
    fields.append(languageAndTerms(language, vocabulary));

    const QByteArray separator = "--"_ba + boundary.toUtf8() + "\r\n"_ba;
    const QByteArray fieldHeader = "Content-Disposition: form-data; name=\""_ba;
    const QByteArray fileHeader = "Content-Disposition: form-data; name=\"file\"; filename=\"dictation.pcm\"\r\n"
                                  "Content-Type: application/octet-stream\r\n\r\n"_ba;
    const QByteArray closing = "\r\n--"_ba + boundary.toUtf8() + "--\r\n"_ba;

    // One allocation: the recording can be tens of megabytes.
    qsizetype size = separator.size() + fileHeader.size() + pcm.size() + closing.size();
    for (const auto &[name, value] : std::as_const(fields))
        size += separator.size() + fieldHeader.size() + name.size() + 5 + value.size() + 2;

    QByteArray body;
    body.reserve(size);
    for (const auto &[name, value] : std::as_const(fields))
        body.append(separator).append(fieldHeader).append(name).append("\"\r\n\r\n").append(value).append("\r\n");
    // The file part comes last; the closing string begins with the CRLF that ends the PCM data.
    body.append(separator).append(fileHeader).append(pcm).append(closing);
    Q_ASSERT(body.size() == size);
    return body;
}

QByteArray STTRequest::wav(const QByteArray &pcm)
{
    // The container's sizes are 32-bit; a recording is capped far below that.
    Q_ASSERT(quint64(pcm.size()) < quint64(0xFFFFFFFFu) - 35);
    const auto dataSize = quint32(pcm.size());

    QByteArray file(wavHeaderSize + pcm.size(), Qt::Uninitialized);
    char *out = file.data();
    appendBytes(out, "RIFF");
    // The RIFF size counts everything after its first 8 bytes: 36 header bytes plus the data.
    // Example: one second, 32000 bytes, gives 32036.
    appendLittleEndian32(out, dataSize + 36);
    appendBytes(out, "WAVE");
    appendBytes(out, "fmt ");
    appendLittleEndian32(out, 16);    // format chunk size
    appendLittleEndian16(out, 1);     // integer PCM
    appendLittleEndian16(out, 1);     // channels
    appendLittleEndian32(out, 16000); // samples per second
    // 16000 samples per second × 2 bytes each.
    appendLittleEndian32(out, 32000); // bytes per second
    appendLittleEndian16(out, 2);     // bytes per sample frame
    appendLittleEndian16(out, 16);    // bits per sample
    appendBytes(out, "data");
    appendLittleEndian32(out, dataSize);
    // An empty recording yields the bare 44-byte header.
    if (!pcm.isEmpty())
        std::memcpy(out, pcm.constData(), size_t(pcm.size()));
    return file;
}
