#pragma once

#include "Clock.h"
#include "Result.h"
#include "TaskHandle.h"

#include <QObject>

#include <chrono>
#include <functional>

// Brings the paste target to the front and waits, briefly and boundedly, until it really is
// frontmost and has had a moment to settle.
namespace PasteReadiness {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds pollInterval = 25ms;
inline constexpr std::chrono::milliseconds settleDelay = 50ms;
inline constexpr int maximumPolls = 10;

using Check = std::function<bool()>;
// A pause of the given task; fails with the task-cancellation error when the task is cancelled.
using Sleep = std::function<void(std::chrono::milliseconds, const TaskHandle &, Clock::SleepCompletion)>;
// true: paste now; false: do not paste; an error only for cancellation.
using Completion = std::function<void(Result<bool>)>;

// The default pause: a monotonic sleep on `clock`, bound to `context`.
Sleep clockSleep(Clock &clock, QObject *context);

// `completion` may run before wait() returns when no pause is needed.
void wait(Check isCurrent, Check isFrontmost, Check activate, Sleep sleep, const TaskHandle &task,
          Completion completion);

}
