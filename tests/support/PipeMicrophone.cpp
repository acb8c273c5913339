#include "PipeMicrophone.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The writer's step: short, so the signal's end is written close to when it is due.
constexpr int framesPerWrite = PipeMicrophone::sampleRate / 200; // 5 ms
}

PipeMicrophone::PipeMicrophone(PrivateSoundServer &server)
{
    const QString fifo = QDir(server.folder()).filePath(u"microphone.fifo"_s);
    if (!server.pactl({u"load-module"_s, u"module-pipe-source"_s, u"source_name=microphone"_s, u"file="_s + fifo,
                       u"format=s16le"_s, u"rate=%1"_s.arg(sampleRate), u"channels=1"_s})
        || !server.pactl({u"set-default-source"_s, u"microphone"_s}))
        return;
    // Non-blocking: the writer waits for room with poll(), so it can end while the source is idle.
    m_fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETPIPE_SZ, 4096);
}

PipeMicrophone::~PipeMicrophone()
{
    m_stopping = true;
    if (m_writer.joinable())
        m_writer.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void PipeMicrophone::play(std::vector<float> signal)
{
    m_writer = std::thread([this, signal = std::move(signal)]() mutable { write(std::move(signal)); });
}

bool PipeMicrophone::waitUntilPlayed()
{
    std::unique_lock lock(m_mutex);
    m_played.wait(lock, [this] { return m_signalDone || m_failed; });
    return m_signalDone;
}

void PipeMicrophone::write(std::vector<float> signal)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::vector<std::int16_t> block(framesPerWrite);
    for (std::size_t written = 0; !m_stopping; written += framesPerWrite) {
        // Paced as a microphone is: each block when its time has come.
        std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(written) * 1'000'000 / sampleRate));
        for (std::size_t i = 0; i < block.size(); ++i) {
            const float sample = written + i < signal.size() ? signal[written + i] : 0.0f;
            block[i] = std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767));
        }
        const auto *bytes = reinterpret_cast<const char *>(block.data());
        std::size_t left = block.size() * sizeof(std::int16_t);
        while (left > 0) {
            // A source nobody records from may stop reading: the writer waits, but not past its end.
            pollfd writable{m_fd, POLLOUT, 0};
            if (::poll(&writable, 1, 20) == 0) {
                if (m_stopping)
                    return;
                continue;
            }
            const ssize_t n = ::write(m_fd, bytes, left);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_played.notify_all();
                return;
            }
            bytes += n;
            left -= std::size_t(n);
        }
        if (written + framesPerWrite >= signal.size() && !m_signalDone) {
            std::lock_guard lock(m_mutex);
            m_signalDone = true;
            m_played.notify_all();
        }
    }
}
