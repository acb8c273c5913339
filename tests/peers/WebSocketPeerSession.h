#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QSslSocket;

// The server end of one web socket, framed by hand so that a peer controls every byte it sends
// and how fast it reads. Created after the request head was read; accept() answers it.
class WebSocketPeerSession : public QObject
{
    Q_OBJECT

public:
    explicit WebSocketPeerSession(QSslSocket *socket, QObject *parent = nullptr);

    // The value of Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
    static QByteArray acceptKey(const QByteArray &clientKey);

    // Completes the opening handshake and starts reading frames.
    void accept(const QByteArray &clientKey);

    void sendText(const QByteArray &utf8);
    void sendBinary(const QByteArray &data);
    void sendClose(quint16 code);
    // Ends the TCP connection without a close frame.
    void drop();

    // Reading pace: unlimited, paused (nothing is read, so the client's data backs up in TCP), or
    // a budget of bytes per tick.
    void readUnlimited();
    void pauseReading();
    void readSlowly(qint64 bytesPerTick, int tickMilliseconds);

    bool isConnected() const;

Q_SIGNALS:
    void textReceived(const QByteArray &utf8);
    void binaryReceived(const QByteArray &data);
    void closeReceived(int code);
    void ended();

private:
    enum class Pace { unlimited, paused, budgeted };

    void read();
    void readFrames();
    void handleFrame(bool final, int opcode, const QByteArray &payload);
    void writeFrame(int opcode, const QByteArray &payload);

    QPointer<QSslSocket> m_socket;
    QByteArray m_buffer;
    QByteArray m_message;
    int m_messageOpcode = 0;
    bool m_closeSent = false;
    Pace m_pace = Pace::unlimited;
    qint64 m_budget = 0;
    QTimer m_tick;
};
