// Building the upload body and the WAV file of a full-length recording, beside a plain copy of
// the same bytes into a fresh buffer (the floor: every variant allocates its result anew).
#include "STTRequest.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {
constexpr qsizetype thirtyMinutes = 57'600'000; // 30 min of 16 kHz mono 16-bit PCM

const QByteArray &recording()
{
    static const QByteArray pcm = [] {
        QByteArray bytes(thirtyMinutes, Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 31) ^ (i >> 9));
        return bytes;
    }();
    return pcm;
}

void finish(benchmark::State &state)
{
    state.SetBytesProcessed(state.iterations() * thirtyMinutes);
}

void plainCopy(benchmark::State &state)
{
    const QByteArray &pcm = recording();
    for (auto _ : state) {
        QByteArray copy(pcm.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), pcm.constData(), size_t(pcm.size()));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}

void wav(benchmark::State &state)
{
    const QByteArray &pcm = recording();
    for (auto _ : state) {
        QByteArray file = STTRequest::wav(pcm);
        benchmark::DoNotOptimize(file.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}

void multipart(benchmark::State &state)
{
    const QByteArray &pcm = recording();
    const QString vocabulary = u"Kubernetes\nbeta blocker\nPostgreSQL\nGrüße\nVoxtrel"_s;
    for (auto _ : state) {
        QByteArray body = STTRequest::multipart(pcm, u"de"_s, vocabulary, u"Boundary-3F2A9C"_s);
        benchmark::DoNotOptimize(body.data());
        benchmark::ClobberMemory();
    }
    finish(state);
}
}

BENCHMARK(plainCopy)->Name("ThirtyMinutes/PlainCopy")->Unit(benchmark::kMillisecond);
BENCHMARK(wav)->Name("ThirtyMinutes/STTRequest::wav")->Unit(benchmark::kMillisecond);
BENCHMARK(multipart)->Name("ThirtyMinutes/STTRequest::multipart")->Unit(benchmark::kMillisecond);
