#include "ThreadPoolBlockingCalls.h"

#include "RunInBackground.h"

namespace platform {

QFuture<void> ThreadPoolBlockingCalls::run(std::function<void()> call, QObject *context, std::function<void()> done)
{
    return runInBackground<void>(std::move(call), context, std::move(done));
}

}
