#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One decoded message of the speech service.
struct TranscriptEvent
{
    QString type;
    std::optional<QString> text;
    std::optional<bool> isFinal;
    std::optional<bool> speechFinal;
    std::optional<QString> message;

    // Strict decoding of one UTF-8 JSON object: "type" must be a string; optional keys may be
    // absent or null; a present key of the wrong JSON type fails the whole message.
    static Result<TranscriptEvent> decode(const QByteArray &bytes);
};
