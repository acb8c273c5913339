#include "subscription/RelayAddress.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The scheme exactly as written: QUrl lowers its case, and only "https" itself is accepted.
QStringView writtenScheme(const QString &address)
{
    const qsizetype colon = address.indexOf(u':');
    return colon < 0 ? QStringView() : QStringView(address).first(colon);
}

bool isHttps(const QString &address, const QUrl &url)
{
    return url.isValid() && writtenScheme(address) == u"https"_s;
}

// Any "@" in the authority, even with an empty user and password ("https://@host"), would stay
// in the origin that names the keyring item.
bool hasUserInfo(const QUrl &url)
{
    return url.authority(QUrl::FullyEncoded).contains(u'@');
}

// An IPv6 zone id may hold only the unreserved characters of an address (letters, digits,
// "-", ".", "_", "~"): other bytes decode to another host when the origin is read back, and a
// "]" or ":" in it would end the host early ("https://[f::1%25a]:1]" reads back as port "1]").
bool hasPlainZoneId(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    const qsizetype percent = host.indexOf(u'%');
    if (percent < 0)
        return true;
    const QStringView zone = QStringView(host).sliced(percent + 1);
    return std::all_of(zone.begin(), zone.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-'
            || u == u'.' || u == u'_' || u == u'~';
    });
}

}

std::optional<QUrl> RelayAddress::baseURL(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!isHttps(text, url) || url.host().isEmpty() || hasUserInfo(url) || url.port() == 0 || !hasPlainZoneId(url)
        || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    if (!url.path().isEmpty() && url.path() != u"/"_s)
        return std::nullopt;
    return url;
}

bool RelayAddress::isPageOn(const QString &address, const QStringList &hosts)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!isHttps(address, url) || hasUserInfo(url))
        return false;
    // The host as the browser will look it up (lower case, international names in ASCII form).
    const QString host = url.host(QUrl::FullyEncoded);
    return !host.isEmpty() && hosts.contains(host);
}
