/*
 * Decodes one speech-service message by parsing the bytes into a JSON object reader and copying
 * its five keys into a TranscriptEvent.
 */
#include "TranscriptEvent.h"

#include "JsonObjectReader.h"

using namespace Qt::StringLiterals;

Result<TranscriptEvent> TranscriptEvent::decode(const QByteArray &bytes)
{
    auto parsed = JsonObjectReader::parse(bytes, u"TranscriptEventDecoding"_s);
    if (!parsed)
        return parsed.error();
    const JsonObjectReader &object = parsed.value();

    // Keys are read in this order, so the first failing one is the one reported.
    using Reader = JsonObjectReader;
    TranscriptEvent event;
    std::optional<Error> error;
    // The && chain stops at the first take that fails, leaving its error in `error`; that error is
    // returned and the later keys are never read.
    const bool complete = Reader::take(object.string("type"_L1), event.type, error)
        && Reader::take(object.optionalString("text"_L1), event.text, error)
        && Reader::take(object.optionalString("message"_L1), event.message, error)
        && Reader::take(object.optionalBoolean("is_final"_L1), event.isFinal, error)
        && Reader::take(object.optionalBoolean("speech_final"_L1), event.speechFinal, error);
    if (!complete)
        return *error;
    return event;
}
