// The shared reader of the services' JSON records: every accessor asked for a key taken from the
// input, on the object and on the objects nested in it.
#include "FuzzCheck.h"
#include "JsonObjectReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Bounds the recursion into nested objects: readEverything stops descending once its depth equals
// this, so reads reach at most five levels (depth 0 through 4) however deep the input nests.
constexpr int maximumDepth = 4;

// True only for a platform-kind error with the given code whose domain is the "Fuzz" passed to
// parse below, so readers reached through nested objects must carry that same domain.
bool failsWith(const Error &error, int code)
{
    return error.kind() == Error::Kind::platform && error.code() == code && error.domain() == u"Fuzz";
}

// The optional and required forms of one accessor agree: the required one answers the same
// value, or "missing" exactly where the optional one answers nothing.
template<typename Required>
void checkAgreement(const Result<Required> &required, const Result<std::optional<Required>> &optional)
{
    // An error from the optional form means the member is there but unusable; the required form
    // must then fail too, with the same code.
    if (!optional) {
        fuzzCheck(!required && required.error().code() == optional.error().code(),
                  "a wrongly typed member fails both forms alike");
        return;
    }
    // Success with no value means the member is absent, which the required form must report as
    // missingKey.
    if (!optional.value()) {
        fuzzCheck(!required && failsWith(required.error(), JsonObjectReader::missingKey),
                  "an absent member is missing for the required form");
        return;
    }
    fuzzCheck(required.ok() && required.value() == *optional.value(), "both forms read the same value");
}

// Reads one key through every accessor and checks each answer against what QJsonObject holds under
// that key, then recurses into an object member's keys until maximumDepth.
void readEverything(const JsonObjectReader &reader, const QJsonObject &object, QLatin1StringView key, int depth)
{
    const QJsonValue raw = object.value(key);
    // A JSON null counts as absent just as a missing key does, so the object() check below expects
    // missingKey for both.
    const bool absent = raw.isUndefined() || raw.isNull();

    checkAgreement(reader.string(key), reader.optionalString(key));
    checkAgreement(reader.boolean(key), reader.optionalBoolean(key));
    const Result<qint64> integer = reader.integer(key);
    checkAgreement(integer, reader.optionalInteger(key));
    // An accepted integer must equal the double sent, e.g. 3 from 3.0, and that double must have
    // no fraction, so 2.5 is never read as 2.
    if (integer) {
        fuzzCheck(raw.isDouble() && raw.toDouble() == double(integer.value()), "a whole number is the number sent");
        fuzzCheck(std::trunc(raw.toDouble()) == raw.toDouble(), "no fraction reads as a whole number");
    } else if (raw.isDouble()) {
        // A refused double must have a fraction or a magnitude of at least 9.2e18, near qint64's
        // limit of about 9.22e18; any whole number below that must be read.
        const double number = raw.toDouble();
        fuzzCheck(std::trunc(number) != number || std::fabs(number) >= 9.2e18,
                  "a whole number within range is read", QString::number(number, 'g', 17));
    }

    const Result<JsonObjectReader> nested = reader.object(key);
    // object() succeeds exactly when the raw member is a JSON object.
    fuzzCheck(nested.ok() == raw.isObject(), "an object member reads as an object");
    if (!nested)
        fuzzCheck(failsWith(nested.error(), absent ? JsonObjectReader::missingKey : JsonObjectReader::wrongType),
                  "a member that is no object fails as missing or wrongly typed");

    const Result<QList<JsonObjectReader>> list = reader.objects(key);
    // Only success is checked: it needs an array and one reader per element; a refusal is not
    // examined.
    if (list)
        fuzzCheck(raw.isArray() && list.value().size() == raw.toArray().size(), "every element of a list is read");

    if (depth == maximumDepth)
        return;
    if (nested) {
        const QJsonObject inner = raw.toObject();
        for (const QString &innerKey : inner.keys()) {
            // Keys that do not survive a Latin-1 round trip, such as one holding "€", are skipped,
            // since the accessors take a QLatin1StringView.
            const QByteArray latin1 = innerKey.toLatin1();
            if (QString::fromLatin1(latin1) == innerKey)
                readEverything(nested.value(), inner, QLatin1StringView(latin1), depth + 1);
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // Up to 32 leading bytes name a key that is usually absent from the object, exercising the
    // missing paths; the remaining bytes are the JSON text.
    const std::string key = input.ConsumeRandomLengthString(32);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    const Result<JsonObjectReader> parsed = JsonObjectReader::parse(bytes, QStringLiteral("Fuzz"));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // A refusal must be notJson or notAnObject, and Qt's own parser must agree the bytes hold no
    // object.
    if (!parsed) {
        fuzzCheck(failsWith(parsed.error(), JsonObjectReader::notJson)
                      || failsWith(parsed.error(), JsonObjectReader::notAnObject),
                  "unreadable input fails as no JSON or no object");
        fuzzCheck(!document.isObject(), "a JSON object is read");
        return 0;
    }
    fuzzCheck(document.isObject(), "only a JSON object is read");
    const QJsonObject object = document.object();
    // The fuzzed key is read at depth 0, and each top-level member at depth 1, so nesting below a
    // member is followed three more levels.
    readEverything(parsed.value(), object, QLatin1StringView(key.data(), qsizetype(key.size())), 0);
    for (const QString &member : object.keys()) {
        const QByteArray latin1 = member.toLatin1();
        if (QString::fromLatin1(latin1) == member)
            readEverything(parsed.value(), object, QLatin1StringView(latin1), 1);
    }
    return 0;
}
