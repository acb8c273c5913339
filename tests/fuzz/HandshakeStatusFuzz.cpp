// The HTTP status of a refused streaming handshake, read from the socket's error text.
#include "FuzzCheck.h"
#include "QtWebSocketConnection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

QString text(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using platform::QtWebSocketConnection;
    FuzzedDataProvider input(data, size);
    const int status = input.ConsumeIntegralInRange<int>(100, 599);
    const QString before = text(input.ConsumeRandomLengthString(256));
    const QString reason = text(input.ConsumeRandomLengthString(64));
    const QString whole = text(input.ConsumeRemainingBytesAsString());

    // Any text: a status, when one is read, is an HTTP status written in it.
    if (const std::optional<int> read = QtWebSocketConnection::handshakeStatusFromErrorText(whole)) {
        fuzzCheck(*read >= 100 && *read <= 599, "a status is an HTTP status", whole);
        fuzzCheck(whole.contains(QString::number(*read)), "a status is one written in the text", whole);
    }

    // Qt's own wording after arbitrary text: its status is read unless that text names one first.
    const QString refusal = before + QStringLiteral("QWebSocketPrivate::processHandshake: Unhandled http status code: ")
        + QString::number(status) + QStringLiteral(" (") + reason + QStringLiteral(").");
    if (!before.contains(QStringLiteral("code"), Qt::CaseInsensitive)) {
        const std::optional<int> read = QtWebSocketConnection::handshakeStatusFromErrorText(refusal);
        fuzzCheck(read == status, "the refusal's status is read", refusal);
    }
    return 0;
}
