// What one transcript event costs the main window while a long dictation streams, early (100
// words) and late (5000 words); late should cost no more than twice early.
// - transcriptEvent/N: a "transcript.partial" event that changes the words being spoken, through
//   the real DictationModel (test doubles underneath) into the main view, until the window has
//   painted it.
// - liveViewUpdate/N: the live transcript view alone taking the changed text and repainting.
// - textEditBaseline/N: the same change applied to a QTextEdit and laid out, for comparison: Qt
//   lays a paragraph out whole, which is why the live view lays out only its last lines.
#include "ModelHarness.h"
#include "views/kit/LightAppearance.h"
#include "views/kit/LiveTranscriptView.h"
#include "views/kit/TextStyle.h"
#include "views/MainView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

// `count` words of dictation, as the service would send them.
QString spokenWords(int count, int offset = 0)
{
    static const QStringList vocabulary = {u"so"_s,    u"the"_s,     u"plan"_s,  u"for"_s,  u"Tuesday"_s,
                                           u"is"_s,    u"to"_s,      u"ship"_s,  u"a"_s,    u"new"_s,
                                           u"onboarding"_s, u"flow"_s, u"and"_s, u"then"_s, u"write"_s};
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(vocabulary[(i + offset) % vocabulary.size()]);
    return words.join(u' ');
}

QByteArray event(const QString &text, bool speechFinal)
{
    return "{\"type\":\"transcript.partial\",\"text\":\"" + text.toUtf8() + "\",\"is_final\":" +
           (speechFinal ? "true" : "false") + ",\"speech_final\":" + (speechFinal ? "true" : "false") + '}';
}

class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

void transcriptEvent(benchmark::State &state)
{
    const int words = int(state.range(0));
    ModelHarness h;
    h.create(false);
    h.startRecording();
    h.serverSends(created);
    QWidget window;
    window.resize(780, 720);
    auto *view = new MainView(*h.model, {h.fakes.browser, h.fakes.accessibility, QUrl(), QUrl()}, &window);
    view->resize(window.size());
    window.show();
    // The dictation so far, committed utterance by utterance.
    for (int spoken = 0; spoken < words; spoken += 20)
        h.serverSends(event(spokenWords(std::min(20, words - spoken), spoken), true));
    drainPostedEvents();
    PaintCounter counter;
    window.findChild<QWidget *>(u"liveTranscript"_s)->findChild<QWidget *>()->installEventFilter(&counter);
    const QByteArray tails[] = {event(u"and then some"_s, false), event(u"and then more of it"_s, false)};

    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        h.serverSends(tails[i++ % 2]);
        QCoreApplication::sendPostedEvents();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["paints_per_event"] = double(counter.paints) / double(state.iterations());
    state.counters["characters"] = double(h.model->transcript().size());
}

void liveViewUpdate(benchmark::State &state)
{
    LiveTranscriptView view;
    view.setFont(TextStyle{.pixelSize = 18}.font());
    view.resize(670, 300);
    view.show();
    const QString base = spokenWords(int(state.range(0)));
    const QString texts[] = {base + u" and then some"_s, base + u" and then more of it"_s};
    view.setText(texts[1]);
    drainPostedEvents();
    int i = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        view.setText(texts[i++ % 2]);
        view.viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

void textEditBaseline(benchmark::State &state)
{
    QTextEdit editor;
    editor.setFont(TextStyle{.pixelSize = 18}.font());
    editor.resize(670, 300);
    editor.show();
    editor.setPlainText(spokenWords(int(state.range(0))));
    drainPostedEvents();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QTextCursor cursor(editor.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(u" more"_s);
        editor.document()->documentLayout()->documentSize();
        editor.viewport()->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
}

} // namespace

BENCHMARK(transcriptEvent)->Arg(100)->Arg(5000)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(liveViewUpdate)->Arg(100)->Arg(5000)->UseManualTime()->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(textEditBaseline)->Arg(100)->Arg(5000)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LightAppearance::apply();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
