#pragma once

#include "Result.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// One POST and its reply, on a network session of its own that shares no cookies, cache or
// credentials with anything else. Destroying it or cancel() abandons the request; the completion
// then never runs.
class OneShotUpload : public QObject
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 0; // the HTTP status
        QByteArray body;
    };
    using Completion = std::function<void(Result<Reply>)>;

    explicit OneShotUpload(QSslConfiguration tls, QObject *parent = nullptr);
    ~OneShotUpload() override;

    // `request` keeps its headers and transfer time-out; TLS peers are verified against the
    // configuration given at construction. Completes with the reply of any HTTP status, or with
    // the error that prevented an HTTP answer.
    void post(QNetworkRequest request, const QByteArray &body, Completion done);
    void cancel();

private:
    void finished();

    QSslConfiguration m_tls;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QPointer<QNetworkReply> m_reply;
    Completion m_done;
};
