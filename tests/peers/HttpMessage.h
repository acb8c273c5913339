#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

// One HTTP/1.1 request as a peer received it.
struct HttpRequest
{
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), or an empty value.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    QByteArray path() const;

    // Parses the request line and headers, without the blank line that ends them.
    static std::optional<HttpRequest> parseHead(const QByteArray &head);
};

// One answer of a peer.
struct HttpResponse
{
    HttpResponse() = default;
    HttpResponse(int status, QByteArray contentType, QByteArray body)
        : status(status), contentType(std::move(contentType)), body(std::move(body))
    {
    }

    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray serialize() const;
    static QByteArray reasonPhrase(int status);
};
