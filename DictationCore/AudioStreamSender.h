#pragma once

#include "ChunkStream.h"
#include "Result.h"
#include "StreamReadiness.h"
#include "TaskHandle.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

// The sender loop of a streaming session: waits until the service has accepted the stream,
// then forwards every chunk in order, strictly one at a time, then the end-of-audio message.
namespace AudioStreamSender {

using Completion = std::function<void(Result<void>)>;
// Transmits one chunk; `done` once the transport has taken it, or with the error.
using Send = std::function<void(const QByteArray &chunk, Completion done)>;
// Transmits the end-of-audio message; `done` as for Send.
using Finish = std::function<void(Completion done)>;

// Runs on the thread of `context` (the stream's consumer). `completion` runs once, from the
// event loop, with success after `finish`, or with the error of the latch, the stream, `send`
// or `finish`, or with the task-cancellation error once `task` is cancelled. Nothing runs
// after `context` is destroyed.
void run(std::shared_ptr<ChunkStream> stream, std::shared_ptr<StreamReadiness> readiness, Send send,
         Finish finish, const TaskHandle &task, QObject *context, Completion completion);

}
