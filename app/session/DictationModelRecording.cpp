// The kept recording after a session: a second transcription by one-shot upload, the WAV
// export and the discard.
#include "DictationModel.h"

#include "OneShotUpload.h"
#include "STTRequest.h"
#include "subscription/SubscriptionAccount.h"
#include "config/RequestAuthorization.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// The reply of the one-shot request: a JSON object whose string "text" is the whole transcript.
Result<QString> decodeTranscription(const QByteArray &reply)
{
    const QJsonValue text = QJsonDocument::fromJson(reply).object().value(u"text"_s);
    if (!text.isString())
        return Error::platform(u"JSON"_s, 0, u"The service’s reply holds no transcript text."_s);
    return text.toString();
}

// Written next to the target first and moved into place, so a failed write leaves nothing half-done.
Result<void> writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    return Error::platform(u"QSaveFile"_s, int(file.error()),
                           u"The recording couldn’t be saved to “%1”: %2."_s.arg(path, file.errorString()));
}

}

void DictationModel::retry()
{
    if (busy() || m_pcm.isEmpty())
        return;
    const QUuid id = renewGeneration();
    setPhase(Phase::finishing);
    setStatus(u"Transcribing your recording again…"_s);
    setIndicator(DictationIndicator::transcribing);

    TaskHandle task;
    m_queuedOperation = task;
    QMetaObject::invokeMethod(
        this,
        [this, id, task] {
            if (!task.isCancelled())
                runRetry(id, task);
        },
        Qt::QueuedConnection);
}

void DictationModel::runRetry(const QUuid &id, const TaskHandle &task)
{
    Result<SpeechRoute::Upload> upload = route().retryRequest(m_pcm, m_sessionLanguage, m_sessionVocabulary);
    if (!upload)
        return finishRetry(id, task, upload.error());

    m_retrySession = std::make_unique<OneShotUpload>(m_configuration.tls);
    m_retrySession->post(upload.value().request, upload.value().body,
                    [this, id, task](Result<OneShotUpload::Reply> reply) {
                        // The session has done its work; it goes once this callback has returned.
                        if (m_retrySession)
                            m_retrySession.release()->deleteLater();
                        if (!reply)
                            return finishRetry(id, task, reply.error());
                        const int status = reply.value().status;
                        if (status >= 200 && status <= 299)
                            return finishRetry(id, task, decodeTranscription(reply.value().body));
                        const Error httpError = Error::platform(
                            u"HTTP"_s, status, u"The server answered with HTTP status %1."_s.arg(status));
                        finishRetry(id, task, OndrelError{route().failureText(httpError, status)});
                    });
}

void DictationModel::finishRetry(const QUuid &id, const TaskHandle &task, const Result<QString> &text)
{
    if (m_generation != id || task.isCancelled())
        return;
    if (!text)
        return fail(route().failureText(text.error(), std::nullopt));
    // Text transcribed again is never pasted: the application it was meant for is long gone.
    m_target.reset();
    complete(text.value());
}

void DictationModel::exportAudio()
{
    if (m_pcm.isEmpty())
        return;
    // The dialog is modal; the recording it saves is the one kept when it opened.
    const QByteArray pcm = m_pcm;
    const std::optional<QString> location =
        m_platform.saveDialog.chooseLocation(u"Voxtrel-recording.wav"_s, {u"WAV audio"_s, u"wav"_s});
    if (!location || location->isEmpty())
        return;
    const Result<void> written = writeAtomically(*location, STTRequest::wav(pcm));
    setStatus(written ? u"Recording saved."_s : written.error().description());
}

void DictationModel::clear()
{
    if (busy() || m_pcm.isEmpty())
        return;
    m_pcm.clear();
    setHasBackup(false);
    setTranscript(QString());
    setElapsed(0);
    setIndicator(DictationIndicator::hidden);
    setStatus(u"Recording discarded."_s);
}
