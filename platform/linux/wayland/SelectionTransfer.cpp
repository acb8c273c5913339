#include "SelectionTransfer.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {
// A write to a pipe whose reader has gone raises SIGPIPE, which would end the program: it is held
// back on this thread for the write and taken off again, so only EPIPE is left.
ssize_t writeWithoutSignal(int fd, const char *data, size_t size)
{
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, data, size);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}
}

void SelectionTransfer::start(int fd, QByteArray bytes, QObject *parent)
{
    auto *transfer = new SelectionTransfer(fd, std::move(bytes), parent);
    transfer->writeMore();
}

SelectionTransfer::SelectionTransfer(int fd, QByteArray bytes, QObject *parent)
    : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)), m_writable(fd, QSocketNotifier::Write)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    connect(&m_writable, &QSocketNotifier::activated, this, &SelectionTransfer::writeMore);
}

SelectionTransfer::~SelectionTransfer()
{
    m_writable.setEnabled(false);
    ::close(m_fd);
}

void SelectionTransfer::writeMore()
{
    while (m_written < m_bytes.size()) {
        const ssize_t written =
            writeWithoutSignal(m_fd, m_bytes.constData() + m_written, size_t(m_bytes.size() - m_written));
        if (written > 0) {
            m_written += written;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && errno == EAGAIN) {
            return; // the notifier calls again once the reader has taken some
        } else {
            break; // the reader has gone
        }
    }
    finish();
}

void SelectionTransfer::finish()
{
    m_writable.setEnabled(false);
    deleteLater();
}

}
