#pragma once

#include "Result.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// Strict reading of one JSON object, as the services' records are decoded: a required key must be
// present and not null, an optional key may be absent or null, and a present key of the wrong JSON
// type fails. Keys of other names are ignored. Failures are platform errors of the reader's domain
// with one of the codes below.
class JsonObjectReader
{
public:
    enum Code { notJson = 1, notAnObject = 2, missingKey = 3, wrongType = 4 };

    JsonObjectReader(QJsonObject object, QString domain);

    // Parses `bytes` as UTF-8 JSON whose top level is an object.
    static Result<JsonObjectReader> parse(const QByteArray &bytes, const QString &domain);

    Result<QString> string(QLatin1StringView key) const;
    Result<std::optional<QString>> optionalString(QLatin1StringView key) const;
    Result<bool> boolean(QLatin1StringView key) const;
    Result<std::optional<bool>> optionalBoolean(QLatin1StringView key) const;
    // A whole number within the signed 64-bit range; a fraction fails.
    Result<qint64> integer(QLatin1StringView key) const;
    Result<std::optional<qint64>> optionalInteger(QLatin1StringView key) const;
    Result<JsonObjectReader> object(QLatin1StringView key) const;
    // An array whose every element is an object.
    Result<QList<JsonObjectReader>> objects(QLatin1StringView key) const;

    // Stores a decoded member in `field`, or its error in `error`: a record reads its members as
    // one chain of `take(...) && take(...)`, which stops at the first failure.
    template<typename T, typename U>
    static bool take(Result<T> decoded, U &field, std::optional<Error> &error)
    {
        if (!decoded) {
            error = decoded.error();
            return false;
        }
        field = std::move(decoded).value();
        return true;
    }

private:
    // Absent and null both mean "no value".
    std::optional<QJsonValue> present(QLatin1StringView key) const;
    Error missing(QLatin1StringView key) const;
    Error wrongTypeError(QLatin1StringView key, QLatin1StringView expected) const;

    QJsonObject m_object;
    QString m_domain;
};
