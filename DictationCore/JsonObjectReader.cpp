/*
 * Parses service messages into a reader over one JSON object and reads typed members from it.
 * Every typed read goes through present(), which treats absent and null alike. Each required read
 * wraps its optional form and turns "no value" into a missingKey error, so the type checks live in
 * one place. Nested objects and list elements become readers of the same domain.
 */
#include "JsonObjectReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // toInteger answers its fallback for a fraction or a number out of range; two different
    // fallbacks tell that apart from a stored value that equals one of them.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    // For 3, both calls give 3. For 2.5 they give 0 and 1, so the key fails. A string such as "3"
    // fails the isDouble test.
    if (!value.isDouble() || first != second)
        return std::nullopt;
    return first;
}

}

JsonObjectReader::JsonObjectReader(QJsonObject object, QString domain)
    : m_object(std::move(object)), m_domain(std::move(domain))
{
}

Result<JsonObjectReader> JsonObjectReader::parse(const QByteArray &bytes, const QString &domain)
{
    // Qt's parser rejects invalid UTF-8 and stops at a fixed nesting depth, so hostile input
    // ends here as an error rather than deep recursion.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Any parse error becomes notJson, carrying Qt's message and the byte offset.
    if (parseError.error != QJsonParseError::NoError)
        return Error::platform(domain, notJson,
                               u"The service sent a message that is not valid JSON (%1 at offset %2)."_s
                                   .arg(parseError.errorString())
                                   .arg(parseError.offset));
    // Valid JSON whose top level is an array or a scalar fails with notAnObject.
    if (!document.isObject())
        return Error::platform(domain, notAnObject, u"The service sent a message that is not a JSON object."_s);
    return JsonObjectReader(document.object(), domain);
}

std::optional<QJsonValue> JsonObjectReader::present(QLatin1StringView key) const
{
    const QJsonValue value = m_object.value(key);
    // A null value is reported exactly like an absent key, so a required key set to null fails as
    // missing.
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

Error JsonObjectReader::missing(QLatin1StringView key) const
{
    return Error::platform(m_domain, missingKey, u"The service sent a message without \"%1\"."_s.arg(key));
}

Error JsonObjectReader::wrongTypeError(QLatin1StringView key, QLatin1StringView expected) const
{
    return Error::platform(m_domain, wrongType, u"The service sent a message whose \"%1\" is not %2."_s.arg(key, expected));
}

Result<std::optional<QString>> JsonObjectReader::optionalString(QLatin1StringView key) const
{
    const std::optional<QJsonValue> value = present(key);
    // Absent or null is a successful empty optional; only a present value of another type fails.
    if (!value)
        return std::optional<QString>();
    if (!value->isString())
        return wrongTypeError(key, "a string"_L1);
    return std::optional<QString>(value->toString());
}

Result<QString> JsonObjectReader::string(QLatin1StringView key) const
{
    auto value = optionalString(key);
    if (!value)
        return value.error();
    // A wrong-type error is passed on as is; only a successful empty optional becomes missingKey.
    // The boolean and integer pairs below work the same way.
    if (!value.value())
        return missing(key);
    return *value.value();
}

Result<std::optional<bool>> JsonObjectReader::optionalBoolean(QLatin1StringView key) const
{
    const std::optional<QJsonValue> value = present(key);
    if (!value)
        return std::optional<bool>();
    if (!value->isBool())
        return wrongTypeError(key, "a boolean"_L1);
    return std::optional<bool>(value->toBool());
}

Result<bool> JsonObjectReader::boolean(QLatin1StringView key) const
{
    auto value = optionalBoolean(key);
    if (!value)
        return value.error();
    if (!value.value())
        return missing(key);
    return *value.value();
}

Result<std::optional<qint64>> JsonObjectReader::optionalInteger(QLatin1StringView key) const
{
    const std::optional<QJsonValue> value = present(key);
    if (!value)
        return std::optional<qint64>();
    const std::optional<qint64> number = wholeNumber(*value);
    // A fractional or out-of-range number fails as wrongType, not missingKey.
    if (!number)
        return wrongTypeError(key, "a whole number"_L1);
    return std::optional<qint64>(number);
}

Result<qint64> JsonObjectReader::integer(QLatin1StringView key) const
{
    auto value = optionalInteger(key);
    if (!value)
        return value.error();
    if (!value.value())
        return missing(key);
    return *value.value();
}

Result<JsonObjectReader> JsonObjectReader::object(QLatin1StringView key) const
{
    const std::optional<QJsonValue> value = present(key);
    // Objects have no optional form, so absent or null fails as missing.
    if (!value)
        return missing(key);
    if (!value->isObject())
        return wrongTypeError(key, "an object"_L1);
    return JsonObjectReader(value->toObject(), m_domain);
}

Result<QList<JsonObjectReader>> JsonObjectReader::objects(QLatin1StringView key) const
{
    const std::optional<QJsonValue> value = present(key);
    if (!value)
        return missing(key);
    if (!value->isArray())
        return wrongTypeError(key, "a list of objects"_L1);
    // An empty array gives an empty list. A single non-object element fails the whole read, and no
    // partial list is returned.
    QList<JsonObjectReader> readers;
    const QJsonArray array = value->toArray();
    readers.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return wrongTypeError(key, "a list of objects"_L1);
        // Elements share the parent's domain, and their errors name only their own keys.
        readers.append(JsonObjectReader(element.toObject(), m_domain));
    }
    return readers;
}
