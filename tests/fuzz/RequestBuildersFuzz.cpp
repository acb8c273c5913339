// The key terms, the streaming address and the one-shot form built from any language and
// vocabulary text a settings file or the settings window may hold.
#include "FuzzCheck.h"
#include "STTRequest.h"

#include <QTextBoundaryFinder>
#include <QUrl>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

QString text(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

qsizetype graphemes(const QString &term)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, term);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void checkTerms(const QString &vocabulary, const QStringList &terms)
{
    fuzzCheck(terms.size() <= 100, "at most 100 terms");
    qsizetype searchFrom = 0;
    for (const QString &term : terms) {
        fuzzCheck(!term.trimmed().isEmpty() && !term.contains(u'\n'), "a term is one non-blank line", term);
        fuzzCheck(graphemes(term) <= 50, "a term has at most 50 characters", term);
        // Terms keep the vocabulary's order, each a leading part of its line.
        const qsizetype at = vocabulary.indexOf(term, searchFrom);
        fuzzCheck(at >= 0, "a term comes from the vocabulary, in order", term);
        searchFrom = at + term.size();
    }
}

// The query's items as the server reads them off the wire: split at "&" and "=", then each part
// percent-decoded and read as UTF-8. (QUrlQuery's own decoding turns a noncharacter such as
// U+FDE3 into replacement characters, although the address carries it intact.)
QList<std::pair<QString, QString>> wireItems(const QUrl &url)
{
    QList<std::pair<QString, QString>> items;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const auto decoded = [](const QByteArray &part) { return QString::fromUtf8(QByteArray::fromPercentEncoding(part)); };
        items.append({decoded(item.left(equals)), equals < 0 ? QString() : decoded(item.mid(equals + 1))});
    }
    return items;
}

void checkStreamingAddress(const QString &language, const QStringList &terms, const QUrl &url)
{
    fuzzCheck(url.isValid() && url.scheme() == u"wss" && url.host() == u"api.x.ai" && url.path() == u"/v1/stt",
              "the address goes to the speech endpoint", url.toString());
    const QList<std::pair<QString, QString>> items = wireItems(url);
    const qsizetype fixed = 5;
    const qsizetype languageItems = language.isEmpty() ? 0 : 2;
    fuzzCheck(items.size() == fixed + languageItems + terms.size(), "each setting is exactly one query item",
              url.toString());
    if (!language.isEmpty())
        fuzzCheck(items.at(fixed) == std::pair(QStringLiteral("language"), language),
                  "the language arrives as one value", url.toString());
    for (qsizetype i = 0; i < terms.size(); ++i)
        fuzzCheck(items.at(fixed + languageItems + i) == std::pair(QStringLiteral("keyterm"), terms.at(i)),
                  "each term arrives as one value", url.toString());
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString language = text(input.ConsumeRandomLengthString(64));
    const QString vocabulary = text(input.ConsumeRemainingBytesAsString());

    const QStringList terms = STTRequest::terms(vocabulary);
    checkTerms(vocabulary, terms);
    checkStreamingAddress(language, terms, STTRequest::streamingURL(language, vocabulary, QStringLiteral("api.x.ai")));

    const QByteArray pcm("\x01\x00\xff\x7f", 4);
    const QByteArray form = STTRequest::multipart(pcm, language, vocabulary, QStringLiteral("fuzz-boundary"));
    fuzzCheck(form.endsWith("\r\n--fuzz-boundary--\r\n") && form.contains(pcm), "the form ends with the recording");
    return 0;
}
