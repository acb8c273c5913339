#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>

namespace platform {

// Writes one copy of the selection's bytes into the pipe a receiving program handed over, a piece
// whenever the pipe takes more, so that a large text never blocks the GUI thread and a reader
// that stops reading holds up nothing. Closes the pipe and deletes itself when done or when the
// reader has gone.
class SelectionTransfer final : public QObject
{
public:
    // Takes ownership of `fd`.
    static void start(int fd, QByteArray bytes, QObject *parent);
    ~SelectionTransfer() override;

private:
    SelectionTransfer(int fd, QByteArray bytes, QObject *parent);
    void writeMore();
    void finish();

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_writable;
};

}
