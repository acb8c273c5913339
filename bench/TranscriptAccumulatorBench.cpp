// Folding the partial events of a 30-minute session: the cost per event early and late in the
// session, measured on the same 1000-event stretch length from an accumulator filled up to there;
// and the one final event at its end, which compares its text with the whole transcript.
#include "TranscriptAccumulator.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Qt::StringLiterals;

namespace {
constexpr int sessionEvents = 20'000;
constexpr int stretch = 1'000;

// Utterances of a few words, each announced by growing interim hypotheses, one final segment
// part-way and a speech-final for the whole utterance: one speech-final about every ten events.
const std::vector<TranscriptEvent> &session()
{
    static const std::vector<TranscriptEvent> events = [] {
        const QStringList words{u"so"_s, u"the"_s, u"plan"_s, u"is"_s, u"set"_s, u"for"_s, u"Kubernetes"_s,
                                u"next"_s, u"week"_s, u"with"_s, u"beta"_s, u"blocker"_s, u"Grüße"_s, u"and"_s};
        std::vector<TranscriptEvent> list;
        list.reserve(sessionEvents);
        auto partial = [&](const QString &text, bool isFinal, bool speechFinal) {
            list.push_back({u"transcript.partial"_s, text, isFinal, speechFinal, {}});
        };
        int word = 0;
        auto nextWords = [&](int count) {
            QStringList picked;
            for (int i = 0; i < count; ++i)
                picked.append(words[(word++ * 7) % words.size()]);
            return picked.join(u' ');
        };
        while (list.size() < size_t(sessionEvents)) {
            const QString head = nextWords(2);
            const QString tail = nextWords(1 + word % 3);
            partial(head.first(1), false, false);
            partial(head.first(head.size() / 2), false, false);
            partial(head, false, false);
            partial(head, true, false);           // a final segment of the utterance
            partial(tail.first(1), false, false);
            partial(tail.first(tail.size() / 2), false, false);
            partial(tail, false, false);
            partial(u" "_s, false, false);          // a blank hypothesis changes nothing
            partial(tail + u"."_s, false, false);
            partial(head + u" "_s + tail + u"."_s, true, true);
        }
        list.resize(sessionEvents);
        return list;
    }();
    return events;
}

void applyStretch(benchmark::State &state)
{
    const auto &events = session();
    const auto first = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TranscriptAccumulator accumulator;
        for (size_t i = 0; i < first; ++i)
            accumulator.apply(events[i]);
        state.ResumeTiming();
        for (size_t i = first; i < first + stretch; ++i)
            accumulator.apply(events[i]);
        benchmark::DoNotOptimize(accumulator.text().size());
    }
    state.SetItemsProcessed(state.iterations() * stretch);
}

// As the session controller uses it: the text is read (and kept) after every event, so the
// accumulator's buffer is shared when the next event arrives.
void applyAndKeepText(benchmark::State &state)
{
    const auto &events = session();
    const auto first = size_t(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        TranscriptAccumulator accumulator;
        for (size_t i = 0; i < first; ++i)
            accumulator.apply(events[i]);
        QString shown = accumulator.text();
        state.ResumeTiming();
        for (size_t i = first; i < first + stretch; ++i) {
            accumulator.apply(events[i]);
            shown = accumulator.text();
        }
        benchmark::DoNotOptimize(shown.size());
    }
    state.SetItemsProcessed(state.iterations() * stretch);
}

enum class FinalText { remainder, wholeFormatted, wholeRevised };

// The final event after the whole session: only the remainder; the whole text in the service's
// formatting (capitals, punctuation); or that with one word in fourteen heard differently.
void applyDone(benchmark::State &state)
{
    TranscriptAccumulator filled;
    for (const TranscriptEvent &event : session())
        filled.apply(event);
    QString text = u"Next week."_s;
    const auto kind = FinalText(state.range(0));
    if (kind != FinalText::remainder) {
        QStringList words = filled.text().split(u' ');
        for (qsizetype i = 0; i < words.size(); i += 14) {
            words[i] = words[i].toUpper() + u"."_s;
            if (kind == FinalText::wholeRevised && i + 7 < words.size())
                words[i + 7] += u"x"_s; // a word heard differently
        }
        text = words.join(u' ');
    }
    const TranscriptEvent done{u"transcript.done"_s, text, {}, {}, {}};
    bool replaced = false;
    for (auto _ : state) {
        TranscriptAccumulator accumulator = filled;
        accumulator.apply(done);
        replaced = accumulator.text().size() == text.size();
        benchmark::DoNotOptimize(replaced);
    }
    state.counters["replaced"] = replaced ? 1 : 0;
    state.counters["words"] = double(filled.text().count(u' ') + 1);
}

void wholeSession(benchmark::State &state)
{
    const auto &events = session();
    qsizetype length = 0;
    for (auto _ : state) {
        TranscriptAccumulator accumulator;
        for (const TranscriptEvent &event : events)
            accumulator.apply(event);
        length = accumulator.text().size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * sessionEvents);
    state.counters["transcript_chars"] = double(length);
}
}

BENCHMARK(applyStretch)->Name("TranscriptAccumulator::apply/Early")->Arg(0);
BENCHMARK(applyStretch)->Name("TranscriptAccumulator::apply/Late")->Arg(sessionEvents - stretch);
BENCHMARK(applyAndKeepText)->Name("TranscriptAccumulator::apply+keepText/Early")->Arg(0);
BENCHMARK(applyAndKeepText)->Name("TranscriptAccumulator::apply+keepText/Late")->Arg(sessionEvents - stretch);
BENCHMARK(applyDone)->Name("TranscriptAccumulator::apply/DoneRemainder")->Arg(int(FinalText::remainder))->Unit(benchmark::kMillisecond);
BENCHMARK(applyDone)->Name("TranscriptAccumulator::apply/DoneWholeFormatted")->Arg(int(FinalText::wholeFormatted))->Unit(benchmark::kMillisecond);
BENCHMARK(applyDone)->Name("TranscriptAccumulator::apply/DoneWholeRevised")->Arg(int(FinalText::wholeRevised))->Unit(benchmark::kMillisecond);
BENCHMARK(wholeSession)->Name("TranscriptAccumulator::apply/WholeSession")->Unit(benchmark::kMillisecond);
