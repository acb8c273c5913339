/*
 * Records float32 audio from the PulseAudio server's default source on a threaded main loop.
 * format() starts the loop on first use, connects the context and reads the default source's rate,
 * channels and channel map; start() opens a record stream on that source, and read callbacks fill
 * a pending buffer handed to the caller's handler each time it reaches the requested size. Every
 * wait runs under the main-loop lock against the absolute deadline in m_deadline, which callers
 * set before waiting. stop() waits for audio the server still holds, hands over what is pending
 * and releases the stream; the destructor stops, then frees context and loop.
 */
#include "PulseAudioInput.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

Error pulseError(int code)
{
    return Error::platform(u"PulseAudio"_s, code, QString::fromUtf8(pa_strerror(code)));
}

// Holds the threaded main loop's lock for one scope; not copyable, so the lock is released exactly
// once.
class MainloopLock
{
public:
    explicit MainloopLock(pa_threaded_mainloop *mainloop) : m_mainloop(mainloop) { pa_threaded_mainloop_lock(m_mainloop); }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }
    MainloopLock(const MainloopLock &) = delete;
    MainloopLock &operator=(const MainloopLock &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

// Filled by a one-shot timer so a wait ends at its deadline even when nothing else signals the
// loop.
struct Timeout
{
    pa_threaded_mainloop *mainloop;
    bool expired = false;
};

void timeoutExpired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *timeout = static_cast<Timeout *>(userdata);
    timeout->expired = true;
    // Wakes the waiting thread so it sees expired.
    pa_threaded_mainloop_signal(timeout->mainloop, 0);
}

// The server's fragments: small, so the first audio leaves early and little waits at the stop.
constexpr pa_usec_t fragmentDuration = 20 * PA_USEC_PER_MSEC;
// How long a stop waits beyond the audio the server still holds, for its scheduling and ours.
constexpr pa_usec_t drainMargin = 30 * PA_USEC_PER_MSEC;
// Audio the source itself still holds beyond this is not waited for.
constexpr pa_usec_t longestSourceLatency = 100 * PA_USEC_PER_MSEC;

// Each query pairs the loop to signal with the answer its callback fills in; it lives on the
// waiting function's stack, and an operation still running is cancelled before that function
// returns, so no late callback writes to it.
struct TimingQuery
{
    pa_threaded_mainloop *mainloop;
    bool answered = false;
};

struct ServerQuery
{
    pa_threaded_mainloop *mainloop;
    bool answered = false;
    QByteArray defaultSource;
};

struct SourceQuery
{
    pa_threaded_mainloop *mainloop;
    bool answered = false;
    bool found = false;
    bool isMonitor = false;
    pa_sample_spec spec{};
    pa_channel_map channelMap{};
};

} // namespace

namespace platform {

// Converted to microseconds, the unit of pa_rtclock_now and the timer; an empty server name means
// the default server.
PulseAudioInput::PulseAudioInput(QByteArray server, std::chrono::milliseconds serverTimeout)
    : m_server(std::move(server)), m_serverTimeout(pa_usec_t(serverTimeout.count()) * PA_USEC_PER_MSEC)
{
}

// stop() runs first, while the loop still turns; the state callback is then cleared so
// disconnecting the context does not call back into an object being destroyed.
PulseAudioInput::~PulseAudioInput()
{
    stop();
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_stop(m_mainloop);
    if (m_context) {
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    pa_threaded_mainloop_free(m_mainloop);
}

Result<AudioFormat> PulseAudioInput::format()
{
    // Cached after the first success: later calls neither reconnect nor notice a changed default
    // source.
    if (m_format)
        return *m_format;
    // The loop is created once and kept even if connecting fails, so a later call retries on the
    // same thread.
    if (!m_mainloop) {
        m_mainloop = pa_threaded_mainloop_new();
        if (!m_mainloop)
            return pulseError(PA_ERR_INTERNAL);
        pa_threaded_mainloop_set_name(m_mainloop, "voxtrel-audio");
        if (pa_threaded_mainloop_start(m_mainloop) < 0)
            return pulseError(PA_ERR_INTERNAL);
    }
    MainloopLock lock(m_mainloop);
    // One deadline covers connecting and both queries, so the whole call waits about the server
    // timeout at most.
    m_deadline = pa_rtclock_now() + m_serverTimeout;
    if (auto connected = connectLocked(); !connected)
        return connected.error();
    if (auto read = readDefaultSourceLocked(); !read)
        return read.error();
    return *m_format;
}

Result<void> PulseAudioInput::connectLocked()
{
    // A ready context is reused; one that failed or never got ready is discarded and replaced.
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return {};
    if (m_context) { // an earlier attempt failed
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), "Voxtrel");
    if (!m_context)
        return pulseError(PA_ERR_INTERNAL);
    // State changes signal the loop so a wait re-checks; a later failure also ends a running
    // recording.
    pa_context_set_state_callback(m_context, &contextStateChanged, this);
    // Never spawn a sound server: a desktop without one has no microphone to offer.
    if (pa_context_connect(m_context, m_server.isEmpty() ? nullptr : m_server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return contextError();
    // Settles at ready or at any failed or terminated state; the intermediate connecting states
    // keep waiting.
    const bool settled = waitLocked([this] {
        const auto state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled)
        return pulseError(PA_ERR_TIMEOUT);
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return contextError();
    return {};
}

Result<void> PulseAudioInput::readDefaultSourceLocked()
{
    // Runs an operation to its end: waits until the callback answered or the operation stopped
    // running, cancels it if unanswered so the callback never fires later, and returns whether an
    // answer came. A null operation counts as failure.
    const auto complete = [this](pa_operation *operation, const bool &answered) {
        if (!operation)
            return false;
        waitLocked([&] { return answered || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!answered)
            pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return answered;
    };

    ServerQuery server{m_mainloop, false, {}};
    const auto onServer = [](pa_context *, const pa_server_info *info, void *userdata) {
        auto *query = static_cast<ServerQuery *>(userdata);
        // A server with no default source leaves defaultSource empty, reported below as no entity.
        if (info && info->default_source_name)
            query->defaultSource = info->default_source_name;
        query->answered = true;
        pa_threaded_mainloop_signal(query->mainloop, 0);
    };
    if (!complete(pa_context_get_server_info(m_context, onServer, &server), server.answered))
        return contextError();
    if (server.defaultSource.isEmpty())
        return pulseError(PA_ERR_NOENTITY);

    SourceQuery source{m_mainloop, false, false, {}, {}};
    // Called once per matching source and a last time with endOfList set; only that last call
    // marks the query answered. An error also ends the list, leaving found false.
    const auto onSource = [](pa_context *, const pa_source_info *info, int endOfList, void *userdata) {
        auto *query = static_cast<SourceQuery *>(userdata);
        if (info) {
            query->found = true;
            query->isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            query->spec = info->sample_spec;
            query->channelMap = info->channel_map;
        }
        if (endOfList != 0) {
            query->answered = true;
            pa_threaded_mainloop_signal(query->mainloop, 0);
        }
    };
    if (!complete(pa_context_get_source_info_by_name(m_context, server.defaultSource.constData(), onSource, &source),
                  source.answered))
        return contextError();
    // A machine with speakers but no microphone gets a sink's monitor as its default source: it
    // hears what the computer plays, not the user, so it counts as no microphone at all.
    if (!source.found || source.isMonitor)
        return pulseError(PA_ERR_NOENTITY);
    // A spec the library rejects would make the stream fail, so it is reported as unsupported
    // here.
    if (!pa_sample_spec_valid(&source.spec))
        return pulseError(PA_ERR_NOTSUPPORTED);

    m_sourceName = server.defaultSource;
    m_channelMap = source.channelMap;
    // A map that is invalid or disagrees with the channel count is replaced by the default map for
    // that count, since the stream's map must match its spec.
    if (!pa_channel_map_valid(&m_channelMap) || m_channelMap.channels != source.spec.channels)
        pa_channel_map_init_auto(&m_channelMap, source.spec.channels, PA_CHANNEL_MAP_DEFAULT);
    // Samples are always asked for as float32, whatever the source's own sample format.
    m_format = platform::AudioFormat{double(source.spec.rate), int(source.spec.channels),
                                     platform::AudioFormat::SampleType::float32};
    return {};
}

Result<void> PulseAudioInput::start(int framesPerBuffer, BufferHandler onBuffer, FailureHandler onFailure)
{
    // Connects if needed and fails the same way format() would.
    const auto format = this->format();
    if (!format)
        return format.error();

    MainloopLock lock(m_mainloop);
    // A fresh deadline for the stream, apart from the one format() used.
    m_deadline = pa_rtclock_now() + m_serverTimeout;
    // One stream at a time: a second start without stop is refused.
    if (m_stream)
        return pulseError(PA_ERR_BADSTATE);
    if (pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return contextError();

    // The source's own rate and channels, so the server converts nothing but the sample type.
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(format.value().sampleRate),
                              uint8_t(format.value().channelCount)};
    m_stream = pa_stream_new(m_context, "Dictation", &spec, &m_channelMap);
    if (!m_stream)
        return contextError();

    // Non-positive framesPerBuffer counts as 1. E.g. at 48 kHz mono, 20 ms is 960 frames; with
    // framesPerBuffer 4096, m_bufferFrames starts at 960, so the first buffer leaves after one
    // fragment and later ones hold 4096 frames.
    m_framesPerBuffer = size_t(std::max(framesPerBuffer, 1));
    m_fragmentFrames = std::max<size_t>(pa_usec_to_bytes(fragmentDuration, &spec) / pa_frame_size(&spec), 1);
    m_bufferFrames = std::min(m_fragmentFrames, m_framesPerBuffer);
    // Sized for a full buffer, so the smaller first buffer also fits.
    m_pending.assign(m_framesPerBuffer * spec.channels, 0.0f);
    m_pendingFrames = 0;
    m_receivedBytes = 0;
    m_onBuffer = std::move(onBuffer);
    m_onFailure = std::move(onFailure);
    pa_stream_set_state_callback(m_stream, &streamStateChanged, this);
    pa_stream_set_read_callback(m_stream, &streamReadable, this);

    pa_buffer_attr attributes;
    // -1 leaves these sizes to the server; only fragsize, the size of each read chunk, is fixed.
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(m_fragmentFrames * pa_frame_size(&spec));
    // Pinned to its source: when the microphone goes away the server ends the stream rather than
    // moving it to another source (often a monitor), so the recording fails visibly instead of
    // going on in silence.
    if (pa_stream_connect_record(m_stream, m_sourceName.constData(), &attributes,
                                 pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
        // The error is read first, then the half-made stream is released so m_stream is null and a
        // later start may try again.
        const Error error = contextError();
        disconnectStreamLocked();
        return error;
    }
    const bool settled = waitLocked([this] {
        const auto state = pa_stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    // A stream not settled in time is reported as a timeout, one the server refused as the
    // context's error; either way it is released.
    if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        const Error error = settled ? contextError() : pulseError(PA_ERR_TIMEOUT);
        disconnectStreamLocked();
        return error;
    }
    // Set last: until now readAvailable and reportFailure ignore the stream.
    m_recording = true;
    return {};
}

void PulseAudioInput::stop()
{
    if (!m_mainloop)
        return;
    // Callbacks run with the main loop locked, so once this lock is held none is running.
    MainloopLock lock(m_mainloop);
    // Drain and hand-over happen only for a recording still running; after a reported failure the
    // pending frames are dropped.
    if (m_recording) {
        drainLocked();
        handOverPending();
    }
    m_recording = false;
    disconnectStreamLocked();
    // Handlers are released, so nothing the caller gave is kept after stop returns.
    m_onBuffer = nullptr;
    m_onFailure = nullptr;
    m_pendingFrames = 0;
}

void PulseAudioInput::drainLocked()
{
    // The stream's timing says how much the server has taken from the source for this stream
    // (its write index) and how much the source still holds; both belong to the recording.
    TimingQuery query{m_mainloop, false};
    // success says whether the server answered; a failed update still signals so the wait ends.
    const auto onTiming = [](pa_stream *, int success, void *userdata) {
        auto *timing = static_cast<TimingQuery *>(userdata);
        timing->answered = success != 0;
        pa_threaded_mainloop_signal(timing->mainloop, 0);
    };
    // A short deadline for the timing query alone: two fragments plus the margin, 70 ms.
    m_deadline = pa_rtclock_now() + 2 * fragmentDuration + drainMargin;
    pa_operation *operation = pa_stream_update_timing_info(m_stream, onTiming, &query);
    if (!operation)
        return;
    // Also ends early when a failure ended the recording meanwhile.
    waitLocked([&] { return query.answered || !m_recording || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    // Cancelled only while still running, so the callback cannot write to query after this
    // returns.
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    const pa_timing_info *timing = query.answered && m_recording ? pa_stream_get_timing_info(m_stream) : nullptr;
    if (!timing || timing->write_index_corrupt || timing->write_index < 0)
        return;

    // Target is what the server had taken for the stream plus what the source still holds, capped
    // at 100 ms. E.g. 48 kHz mono float, write index 192000 and 10 ms in the source: 192000 + 1920
    // = 193920 bytes must arrive.
    const pa_usec_t sourceLatency = std::min(timing->source_usec, longestSourceLatency);
    const std::uint64_t target = std::uint64_t(timing->write_index)
                                 + pa_usec_to_bytes(sourceLatency, pa_stream_get_sample_spec(m_stream));
    // Allows the source latency plus two fragments plus the margin: with 10 ms in the source, at
    // most 80 ms.
    m_deadline = pa_rtclock_now() + sourceLatency + 2 * fragmentDuration + drainMargin;
    waitLocked([&] { return m_receivedBytes >= target || !m_recording; });
}

void PulseAudioInput::handOverPending()
{
    // Nothing is handed over after a failure or from an empty buffer.
    if (!m_recording || m_pendingFrames == 0)
        return;
    const size_t frames = m_pendingFrames;
    // Reset before the handler runs; the handler sees memory the next append overwrites, so it
    // must copy what it keeps beyond the call.
    m_pendingFrames = 0;
    m_onBuffer(platform::AudioBuffer{m_pending.data(), qsizetype(frames)});
}

// Callers hold the lock, which pa_threaded_mainloop_wait releases while asleep so callbacks can
// run and signal. done() is checked once more at the end, so an answer arriving together with the
// timeout still counts.
bool PulseAudioInput::waitLocked(const std::function<bool()> &done)
{
    Timeout timeout{m_mainloop, false};
    pa_time_event *timer = pa_context_rttime_new(m_context, m_deadline, &timeoutExpired, &timeout);
    while (!done() && !timeout.expired)
        pa_threaded_mainloop_wait(m_mainloop);
    // Freed whether or not it fired, so no timer outlives timeout on this stack.
    if (timer)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    return done();
}

Error PulseAudioInput::contextError() const
{
    // Falls back to unknown when the context holds no error code, so no Error carries PA_OK.
    const int code = m_context ? pa_context_errno(m_context) : PA_ERR_INTERNAL;
    return pulseError(code != PA_OK ? code : PA_ERR_UNKNOWN);
}

void PulseAudioInput::disconnectStreamLocked()
{
    if (!m_stream)
        return;
    // Callbacks are cleared first so the ending stream neither reports a failure nor delivers more
    // audio.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    // Only a stream still good is disconnected; a failed or terminated one is just released.
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream)))
        pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void PulseAudioInput::readAvailable()
{
    // Bytes per float frame, e.g. 8 for stereo; peeked sizes become frames with it.
    const size_t frameBytes = size_t(m_format->channelCount) * sizeof(float);
    while (m_recording) {
        const size_t readable = pa_stream_readable_size(m_stream);
        // -1 signals an error; 0 means everything available has been taken.
        if (readable == size_t(-1)) {
            reportFailure(contextError());
            return;
        }
        if (readable == 0)
            return;
        const void *data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(m_stream, &data, &bytes) < 0) {
            reportFailure(contextError());
            return;
        }
        // Nothing peeked means nothing to drop.
        if (bytes == 0)
            return;
        // A hole (no data) becomes silence of its length, so the recording keeps its duration.
        appendFrames(static_cast<const char *>(data), bytes / frameBytes);
        // Each peeked fragment or hole must be dropped, or the next peek returns the same one.
        pa_stream_drop(m_stream);
        // Holes count too, so the drain target, measured in bytes from the server's write index,
        // is reached.
        m_receivedBytes += bytes;
        // A stop may be waiting for this audio.
        pa_threaded_mainloop_signal(m_mainloop, 0);
        // The first audio leaves at once, even a fragment shorter than the server was asked for.
        if (m_bufferFrames < m_framesPerBuffer) {
            handOverPending();
            // From then on buffers leave only when full.
            m_bufferFrames = m_framesPerBuffer;
        }
    }
}

void PulseAudioInput::appendFrames(const char *bytes, size_t frames)
{
    const size_t channels = size_t(m_format->channelCount);
    // Splits incoming frames at buffer boundaries. E.g. with 4096-frame buffers, 3000 pending and
    // 1500 arriving: 1096 fill and hand over the buffer, and the remaining 404 start the next.
    while (frames > 0 && m_recording) {
        const size_t taken = std::min(frames, m_bufferFrames - m_pendingFrames);
        float *target = m_pending.data() + m_pendingFrames * channels;
        if (bytes) {
            std::memcpy(target, bytes, taken * channels * sizeof(float)); // fragments need not be float-aligned
            bytes += taken * channels * sizeof(float);
        } else {
            std::fill_n(target, taken * channels, 0.0f);
        }
        m_pendingFrames += taken;
        frames -= taken;
        if (m_pendingFrames == m_bufferFrames) {
            handOverPending();
            m_bufferFrames = m_framesPerBuffer;
        }
    }
}

// At most one failure is reported per recording: clearing m_recording first stops reading, ignores
// later failures and makes stop() skip the drain.
void PulseAudioInput::reportFailure(const Error &error)
{
    if (!m_recording)
        return;
    m_recording = false;
    if (m_onFailure)
        m_onFailure(error);
}

void PulseAudioInput::contextStateChanged(pa_context *context, void *self)
{
    auto *input = static_cast<PulseAudioInput *>(self);
    // Any context failure, termination included, ends a running recording; the signal wakes any
    // wait so it sees the new state.
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
        input->reportFailure(input->contextError());
    pa_threaded_mainloop_signal(input->m_mainloop, 0);
}

void PulseAudioInput::streamStateChanged(pa_stream *stream, void *self)
{
    auto *input = static_cast<PulseAudioInput *>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        input->reportFailure(input->contextError());
    pa_threaded_mainloop_signal(input->m_mainloop, 0);
}

void PulseAudioInput::streamReadable(pa_stream *, size_t, void *self)
{
    // Consumes everything readable, not just the length announced.
    static_cast<PulseAudioInput *>(self)->readAvailable();
}

} // namespace platform
