#pragma once

#include "PrivateSoundServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// A microphone whose sound the test writes: PulseAudio's pipe source as the default source, fed
// in real time by a writer thread. A pipe source yields nothing while nobody writes, so the writer
// plays its signal and then silence until it is stopped; its FIFO is shrunk to one page so little
// written audio waits in it.
class PipeMicrophone
{
public:
    static constexpr int sampleRate = 48000;

    // Adds the source to `server`; isReady() says whether that worked.
    explicit PipeMicrophone(PrivateSoundServer &server);
    ~PipeMicrophone();
    PipeMicrophone(const PipeMicrophone &) = delete;
    PipeMicrophone &operator=(const PipeMicrophone &) = delete;

    bool isReady() const { return m_fd >= 0; }

    // Plays `signal` (mono, -1…1, at sampleRate) and silence after it until the object goes.
    void play(std::vector<float> signal);
    // Blocks until the signal's last sample has been written into the source; false if the
    // writer failed first.
    bool waitUntilPlayed();

private:
    void write(std::vector<float> signal);

    int m_fd = -1;
    std::thread m_writer;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_played;
    bool m_signalDone = false;
    bool m_failed = false;
};
