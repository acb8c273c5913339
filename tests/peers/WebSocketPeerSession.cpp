/*
 * Acts as the server end of one WebSocket connection whose upgrade request has already been read.
 * accept() writes the 101 answer and hooks readyRead. read() moves bytes into m_buffer at the
 * chosen pace, readFrames() cuts out and unmasks complete frames, and handleFrame() joins
 * fragments, emits messages, and answers ping and close. writeFrame() builds unmasked frames with
 * FIN set. Pace is unlimited, paused with a small socket buffer, or a byte budget refilled by
 * m_tick.
 */
#include "WebSocketPeerSession.h"

#include <QCryptographicHash>
#include <QSslSocket>
#include <QtEndian>

namespace {

constexpr int opContinuation = 0x0;
constexpr int opText = 0x1;
constexpr int opBinary = 0x2;
constexpr int opClose = 0x8;
constexpr int opPing = 0x9;
// A frame that claims more than 64 MiB makes the session drop the connection.
constexpr quint64 maximumFrame = 64 * 1024 * 1024;

}

WebSocketPeerSession::WebSocketPeerSession(QSslSocket *socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    connect(socket, &QAbstractSocket::disconnected, this, &WebSocketPeerSession::ended);
    // Each tick sets the budget instead of adding to it, so bytes not used in one tick do not
    // carry over.
    connect(&m_tick, &QTimer::timeout, this, [this] {
        m_budget = m_tick.property("bytesPerTick").toLongLong();
        read();
    });
}

// Base64 of the SHA-1 of the client key followed by the WebSocket handshake's fixed suffix.
QByteArray WebSocketPeerSession::acceptKey(const QByteArray &clientKey)
{
    return QCryptographicHash::hash(clientKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
        .toBase64();
}

void WebSocketPeerSession::accept(const QByteArray &clientKey)
{
    m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + acceptKey(clientKey) + "\r\n\r\n");
    connect(m_socket, &QIODevice::readyRead, this, &WebSocketPeerSession::read);
    // Frames that were already buffered when the handshake finished are handled without waiting
    // for another readyRead.
    read();
}

bool WebSocketPeerSession::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WebSocketPeerSession::sendText(const QByteArray &utf8)
{
    writeFrame(opText, utf8);
}

void WebSocketPeerSession::sendBinary(const QByteArray &data)
{
    writeFrame(opBinary, data);
}

void WebSocketPeerSession::sendClose(quint16 code)
{
    // Only one close frame is ever sent, whether it comes from the test or from echoing the
    // client's close.
    if (m_closeSent)
        return;
    m_closeSent = true;
    QByteArray payload(2, Qt::Uninitialized);
    qToBigEndian(code, payload.data());
    writeFrame(opClose, payload);
}

void WebSocketPeerSession::drop()
{
    if (m_socket)
        m_socket->abort();
}

void WebSocketPeerSession::readUnlimited()
{
    m_pace = Pace::unlimited;
    m_tick.stop();
    // A read buffer size of 0 removes the limit that pauseReading() set.
    if (m_socket)
        m_socket->setReadBufferSize(0);
    read();
}

void WebSocketPeerSession::pauseReading()
{
    m_pace = Pace::paused;
    m_tick.stop();
    // A small buffer makes TLS and TCP push back on the client instead of us reading ahead.
    if (m_socket)
        m_socket->setReadBufferSize(4096);
}

void WebSocketPeerSession::readSlowly(qint64 bytesPerTick, int tickMilliseconds)
{
    // Reuses the small buffer and stops the timer; nothing is read until the first tick sets the
    // budget.
    pauseReading();
    m_pace = Pace::budgeted;
    m_tick.setProperty("bytesPerTick", bytesPerTick);
    m_tick.start(tickMilliseconds);
}

void WebSocketPeerSession::read()
{
    if (!m_socket || m_pace == Pace::paused)
        return;
    if (m_pace == Pace::unlimited) {
        m_buffer += m_socket->readAll();
    } else {
        // Reads at most the remaining budget. For example, with a budget of 1000 and 300 bytes
        // available, it reads 300 and leaves 700 until the next tick.
        const QByteArray bytes = m_socket->read(m_budget);
        m_budget -= bytes.size();
        m_buffer += bytes;
    }
    readFrames();
}

void WebSocketPeerSession::readFrames()
{
    // A slot connected to the signals that handleFrame() emits may delete this session; the guard
    // ends the loop if it does.
    const QPointer<WebSocketPeerSession> self(this);
    while (self && m_buffer.size() >= 2) {
        const auto *bytes = reinterpret_cast<const uchar *>(m_buffer.constData());
        // The low 7 bits give the length directly. 126 means a 16-bit length follows and 127 means
        // a 64-bit length follows; the loop waits until those bytes have arrived.
        quint64 length = bytes[1] & 0x7F;
        qsizetype header = 2;
        if (length == 126) {
            if (m_buffer.size() < 4)
                return;
            length = qFromBigEndian<quint16>(bytes + 2);
            header = 4;
        } else if (length == 127) {
            if (m_buffer.size() < 10)
                return;
            length = qFromBigEndian<quint64>(bytes + 2);
            header = 10;
        }
        const bool masked = bytes[1] & 0x80;
        if (!masked || length > maximumFrame) {
            drop(); // clients must mask; a giant frame is a broken client
            return;
        }
        // Adds room for the 4-byte mask key that a masked frame carries after its length.
        header += 4;
        // Waits for the whole payload. For example, a masked 5-byte frame needs 2 + 4 + 5 = 11
        // bytes in the buffer.
        if (quint64(m_buffer.size() - header) < length)
            return;
        const uchar *mask = bytes + header - 4;
        QByteArray payload = m_buffer.mid(header, qsizetype(length));
        char *unmasked = payload.data();
        // Each payload byte is XORed with mask byte i mod 4.
        for (qsizetype i = 0; i < payload.size(); ++i)
            unmasked[i] = char(unmasked[i] ^ mask[i % 4]);
        const bool final = bytes[0] & 0x80;
        const int opcode = bytes[0] & 0x0F;
        // The frame is removed from the buffer before handleFrame(), so a slot that re-enters
        // reading does not see it again.
        m_buffer.remove(0, header + qsizetype(length));
        handleFrame(final, opcode, payload);
    }
}

void WebSocketPeerSession::handleFrame(bool final, int opcode, const QByteArray &payload)
{
    // A text or binary frame starts a new message and discards any unfinished one; continuations
    // append to it, and the final frame emits the message by the opcode of its first frame.
    switch (opcode) {
    case opText:
    case opBinary:
        m_messageOpcode = opcode;
        m_message = payload;
        break;
    case opContinuation:
        m_message += payload;
        break;
    case opClose: {
        // A close frame without a code reports 1005, and the echo replaces it with 1000, since
        // 1005 may not be sent.
        const int code = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005;
        Q_EMIT closeReceived(code);
        sendClose(quint16(code == 1005 ? 1000 : code));
        if (m_socket)
            m_socket->disconnectFromHost();
        return;
    }
    case opPing:
        // Answers a ping with a pong that carries the same payload; pongs and unknown opcodes are
        // ignored.
        writeFrame(0xA, payload);
        return;
    default:
        return;
    }
    if (!final)
        return;
    const QByteArray message = std::exchange(m_message, {});
    if (m_messageOpcode == opText)
        Q_EMIT textReceived(message);
    else
        Q_EMIT binaryReceived(message);
}

void WebSocketPeerSession::writeFrame(int opcode, const QByteArray &payload)
{
    if (!isConnected())
        return;
    QByteArray frame;
    frame.reserve(payload.size() + 10);
    frame.append(char(0x80 | opcode));
    // Lengths under 126 fit in the second byte. For example, 300 bytes becomes 126 followed by
    // 0x01 0x2C, and more than 65535 uses 127 followed by 8 bytes.
    if (payload.size() < 126) {
        frame.append(char(payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        frame.append(char(126));
        char length[2];
        qToBigEndian(quint16(payload.size()), length);
        frame.append(length, 2);
    } else {
        frame.append(char(127));
        char length[8];
        qToBigEndian(quint64(payload.size()), length);
        frame.append(length, 8);
    }
    frame.append(payload);
    m_socket->write(frame);
    // Flushing pushes the frame out now rather than waiting for the event loop.
    m_socket->flush();
}
