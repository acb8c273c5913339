/*
 * Parses the head of an HTTP/1.x request into a method, a target and an ordered header list, and
 * turns a response into the bytes sent on the wire. Header lookups ignore case and take the first
 * match. A serialized response always states its body length and announces that the connection
 * closes.
 */
#include "HttpMessage.h"

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray HttpRequest::path() const
{
    // The query begins at the first '?'. For example, "/v1/stt?lang=en" gives "/v1/stt", and a
    // target without '?' comes back whole.
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

std::optional<HttpRequest> HttpRequest::parseHead(const QByteArray &head)
{
    // Splitting on LF alone leaves a CR at the end of each line; trimmed() removes it from the
    // request line and from every header line.
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // Exactly three space-separated parts are required, so a doubled space or a target that
    // contains a space fails the whole parse.
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return std::nullopt;
    HttpRequest request;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon, or with an empty name before it, rejects the whole request
        // instead of being skipped.
        if (colon <= 0)
            return std::nullopt;
        // Duplicate names are kept in arrival order, and header() returns the first of them.
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray HttpResponse::reasonPhrase(int status)
{
    switch (status) {
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // Codes not listed still get a non-empty reason phrase, so the status line keeps its three
    // parts.
    default: return "Status";
    }
}

QByteArray HttpResponse::serialize() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Content-Length is written for every status, 101 and 204 included. Entries in headers follow
    // it, so a custom header of the same name appears twice.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    return out;
}
