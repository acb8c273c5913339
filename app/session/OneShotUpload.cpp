/*
 * Sends one POST through a network manager owned by the upload and hands its outcome to the
 * completion given to post. post abandons any earlier request, then keeps the completion and
 * connects the reply's finished signal. finished takes the reply and completion out of the
 * members, turns an answer with an HTTP status into a Reply and anything else into an Error, and
 * runs the completion later from the event loop.
 */
#include "session/OneShotUpload.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>

using namespace Qt::StringLiterals;

OneShotUpload::OneShotUpload(QSslConfiguration tls, QObject *parent)
    : QObject(parent), m_tls(std::move(tls)), m_network(std::make_unique<QNetworkAccessManager>())
{
    // Set on the copy kept here, so every request posted gets peer verification whatever the given
    // configuration said.
    m_tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

OneShotUpload::~OneShotUpload()
{
    cancel();
}

void OneShotUpload::post(QNetworkRequest request, const QByteArray &body, Completion done)
{
    // An earlier request is abandoned first, so at most one reply and one completion are live.
    cancel();
    m_done = std::move(done);
    request.setSslConfiguration(m_tls);
    // Each answer comes from the network; nothing is cached, and cookies and authentication are
    // left to the request itself.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    m_reply = m_network->post(request, body);
    connect(m_reply, &QNetworkReply::finished, this, &OneShotUpload::finished);
}

void OneShotUpload::cancel()
{
    // The completion goes first and the reply is disconnected before the abort, so the finished
    // signal the abort raises never reaches this upload.
    m_done = nullptr;
    if (QNetworkReply *reply = m_reply.data()) {
        m_reply.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void OneShotUpload::finished()
{
    QNetworkReply *reply = m_reply.data();
    m_reply.clear();
    // A reply already cancelled leaves nothing to report.
    if (!reply)
        return;
    reply->deleteLater();
    Completion done = std::exchange(m_done, nullptr);
    if (!done)
        return;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    Result<Reply> result = Reply{};
    // Any status counts as a reply, 401 or 500 as much as 200; only a transfer that got no HTTP
    // answer becomes an Error.
    if (status.isValid()) {
        result = Reply{status.toInt(), reply->readAll()};
    } else {
        // Qt reports an expired transfer time-out as a cancellation; nobody else cancels here.
        const QString description = reply->error() == QNetworkReply::OperationCanceledError
                                        ? u"The request timed out."_s
                                        : reply->errorString();
        result = Error::platform(u"QNetworkReply"_s, int(reply->error()), description);
    }
    // Out of the reply's signal, so that the completion may destroy this upload.
    QMetaObject::invokeMethod(this, [done = std::move(done), result = std::move(result)] { done(result); },
                              Qt::QueuedConnection);
}
