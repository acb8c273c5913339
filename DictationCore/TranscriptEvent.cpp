#include "TranscriptEvent.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

using namespace Qt::StringLiterals;

namespace {
const QString decodingDomain = u"TranscriptEventDecoding"_s;

enum DecodingCode { notJson = 1, notAnObject = 2, missingType = 3, wrongType = 4 };

Error decodingError(DecodingCode code, const QString &description)
{
    return Error::platform(decodingDomain, code, description);
}

Error wrongTypeError(QLatin1StringView key, QLatin1StringView expected)
{
    return decodingError(wrongType, u"The service sent a message whose \"%1\" is not %2."_s.arg(key, expected));
}

// Absent and null both mean "no value"; any other type than the wanted one fails the message.
Result<std::optional<QString>> optionalString(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return wrongTypeError(key, "a string"_L1);
    return std::optional<QString>(value.toString());
}

Result<std::optional<bool>> optionalBool(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<bool>();
    if (!value.isBool())
        return wrongTypeError(key, "a boolean"_L1);
    return std::optional<bool>(value.toBool());
}
}

Result<TranscriptEvent> TranscriptEvent::decode(const QByteArray &bytes)
{
    // Qt's parser rejects invalid UTF-8 and stops at a fixed nesting depth, so hostile input
    // ends here as an error rather than deep recursion.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return decodingError(notJson, u"The service sent a message that is not valid JSON (%1 at offset %2)."_s
                                          .arg(parseError.errorString())
                                          .arg(parseError.offset));
    if (!document.isObject())
        return decodingError(notAnObject, u"The service sent a message that is not a JSON object."_s);
    const QJsonObject object = document.object();

    TranscriptEvent event;
    const QJsonValue type = object.value("type"_L1);
    if (type.isUndefined() || type.isNull())
        return decodingError(missingType, u"The service sent a message without \"type\"."_s);
    if (!type.isString())
        return wrongTypeError("type"_L1, "a string"_L1);
    event.type = type.toString();

    auto text = optionalString(object, "text"_L1);
    if (!text)
        return text.error();
    event.text = std::move(text).value();

    auto message = optionalString(object, "message"_L1);
    if (!message)
        return message.error();
    event.message = std::move(message).value();

    auto isFinal = optionalBool(object, "is_final"_L1);
    if (!isFinal)
        return isFinal.error();
    event.isFinal = isFinal.value();

    auto speechFinal = optionalBool(object, "speech_final"_L1);
    if (!speechFinal)
        return speechFinal.error();
    event.speechFinal = speechFinal.value();

    return event;
}
