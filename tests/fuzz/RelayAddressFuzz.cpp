// The relay service's configured base address and the payment pages it hands out.
#include "FuzzCheck.h"
#include "RelayAddress.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

QString text(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Only accepted addresses are checked: each must be an https origin with a host, no user, a port
// of 1 to 65535 or none, no query or fragment, and no path beyond "/".
void checkBaseAddress(const QString &address)
{
    const std::optional<QUrl> base = RelayAddress::baseURL(address);
    if (!base)
        return;
    fuzzCheck(base->scheme() == u"https" && !base->host().isEmpty(), "a base address is https with a host", address);
    fuzzCheck(base->userInfo().isEmpty() && !base->authority(QUrl::FullyEncoded).contains(u'@'),
              "a base address carries no user", address);
    fuzzCheck(base->port() == -1 || (base->port() > 0 && base->port() <= 65535), "a base address's port is usable", address);
    fuzzCheck(!base->hasQuery() && !base->hasFragment() && (base->path().isEmpty() || base->path() == u"/"),
              "a base address is an origin", address);

    // The origin names the session token's keyring item: read back, it must name the same place.
    const QString origin = base->toString(QUrl::FullyEncoded);
    // The fully encoded origin must be accepted again with the same host and port and be written
    // identically, so the keyring item it names stays the same.
    const std::optional<QUrl> again = RelayAddress::baseURL(origin);
    fuzzCheck(again.has_value(), "an accepted address's origin is accepted", origin);
    fuzzCheck(again->host() == base->host() && again->port() == base->port(), "an origin reads back as the same host",
              origin);
    fuzzCheck(again->toString(QUrl::FullyEncoded) == origin, "an origin is written the same way twice", origin);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    // The first 64 bytes at most are the payment host; the rest is the address.
    const QString host = text(input.ConsumeRandomLengthString(64));
    const QString address = text(input.ConsumeRemainingBytesAsString());

    checkBaseAddress(address);
    checkBaseAddress(QStringLiteral("https://") + address);

    fuzzCheck(!RelayAddress::isPageOn(address, {}), "no page is on an empty host list", address);
    // Accepted against a single host, the address parsed strictly must be https, carry no user and
    // have exactly that host in encoded form.
    if (RelayAddress::isPageOn(address, {host})) {
        const QUrl page(address, QUrl::StrictMode);
        fuzzCheck(page.scheme() == u"https" && page.userInfo().isEmpty(), "a payment page is https without a user", address);
        fuzzCheck(page.host(QUrl::FullyEncoded) == host, "a payment page is on the host it was checked against", address);
    }
    return 0;
}
