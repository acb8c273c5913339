// The speech service's frames: each line of the input is one message, decoded and folded into the
// live transcript as a session would.
#include "FuzzCheck.h"
#include "JsonObjectReader.h"
#include "TranscriptAccumulator.h"
#include "TranscriptEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace {

// The decoded event written back as the service would have sent it.
QByteArray encoded(const TranscriptEvent &event)
{
    // Writes only the optional fields that are present, so absent ones stay absent on decoding
    // again; the key names must match the decoder's or the round-trip check fails.
    QJsonObject object{{QStringLiteral("type"), event.type}};
    if (event.text)
        object.insert(QStringLiteral("text"), *event.text);
    if (event.message)
        object.insert(QStringLiteral("message"), *event.message);
    if (event.isFinal)
        object.insert(QStringLiteral("is_final"), *event.isFinal);
    if (event.speechFinal)
        object.insert(QStringLiteral("speech_final"), *event.speechFinal);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Compares every field that encoded writes; two empty optionals compare equal.
bool sameEvent(const TranscriptEvent &a, const TranscriptEvent &b)
{
    return a.type == b.type && a.text == b.text && a.message == b.message && a.isFinal == b.isFinal
        && a.speechFinal == b.speechFinal;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    TranscriptAccumulator transcript;
    // Every newline splits, so empty frames occur too, e.g. after a trailing newline, and must be
    // refused like any malformed frame.
    for (const QByteArray &frame : input.split('\n')) {
        const Result<TranscriptEvent> decoded = TranscriptEvent::decode(frame);
        if (!decoded) {
            const Error &error = decoded.error();
            // The check takes any code from notJson through wrongType as one of the decoder's
            // errors.
            fuzzCheck(error.kind() == Error::Kind::platform && error.code() >= JsonObjectReader::notJson
                          && error.code() <= JsonObjectReader::wrongType,
                      "a refused frame is one of the decoder's errors", error.description());
            fuzzCheck(error.description().endsWith(u'.'), "a refusal reads as a sentence", error.description());
            continue;
        }
        // Re-encoding then decoding must give the same event before it is folded into the
        // transcript.
        const Result<TranscriptEvent> again = TranscriptEvent::decode(encoded(decoded.value()));
        fuzzCheck(again.ok() && sameEvent(again.value(), decoded.value()), "a decoded event survives re-encoding");
        transcript.apply(decoded.value());
    }
    (void)TranscriptAccumulator::isBlank(transcript.text());
    return 0;
}
