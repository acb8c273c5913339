// The streaming session of a dictation: its opening, and what the model makes of the run's news.
// The run itself (StreamingRun) holds the steps between.
#include "DictationModel.h"

#include "AudioCapture.h"
#include "StreamingRun.h"

#include <QNetworkRequest>

using namespace Qt::StringLiterals;

void DictationModel::openSession(const QUuid &id)
{
    // The session and a later retry of its recording keep the language and terms of its start.
    m_sessionLanguage = language();
    m_sessionVocabulary = vocabulary();
    Result<QNetworkRequest> request = route().streamingRequest(m_sessionLanguage, m_sessionVocabulary);
    if (!request)
        return fail(request.error().description());

    // Each news of the run counts only for the session it belongs to.
    auto current = [this, id] { return m_generation == id; };
    m_run = std::make_unique<StreamingRun>(
        StreamingRun::Services{m_platform.clock, m_platform.webSockets, m_platform.audioInputs,
                               m_platform.blockingCalls},
        StreamingRun::Handlers{
            .recording =
                [this, id, current](std::unique_ptr<AudioCapture> capture) {
                    if (current())
                        recordingStarted(id, std::move(capture));
                },
            .transcript =
                [this, current](const QString &text) {
                    if (current())
                        setTranscript(text);
                },
            .done =
                [this, current](const QString &text) {
                    if (current())
                        complete(text);
                },
            .quotaExhausted =
                [this, current] {
                    if (!current())
                        return;
                    stop();
                    setStatus(u"Minute limit reached. Finishing your last words…"_s);
                },
            .failed =
                [this, current](const Error &error, std::optional<int> status) {
                    if (current())
                        fail(route().failureText(error, status));
                },
        });
    m_run->open(request.value());
}

void DictationModel::recordingStarted(const QUuid &id, std::unique_ptr<AudioCapture> capture)
{
    m_capture = std::move(capture);
    // From here on the earlier kept recording is gone.
    m_pcm.clear();
    setHasBackup(false);
    setElapsed(0);
    setPhase(Phase::recording);
    setStatus(u"Listening. Speak your mind."_s);
    setIndicator(DictationIndicator::recording);
    startMeterUpdates(id);
}
