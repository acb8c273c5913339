#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The checks of the relay service's addresses: the configured base address, whose origin names
// the session token's keyring item, and the payment pages the service hands out.
namespace RelayAddress {

// `text` as a base address: https with a host, without user information (not even a bare
// "@"), port 0, query or fragment, with no path beyond "/", and with an IPv6 zone id, if any,
// of letters, digits, "-", ".", "_" and "~" only. Nothing otherwise.
std::optional<QUrl> baseURL(const QString &text);

// Whether `address` is an https page, without user information, on one of `hosts`.
bool isPageOn(const QString &address, const QStringList &hosts);

}
