#pragma once

#include "BlockingCalls.h"

#include <QMetaObject>
#include <QPointer>
#include <QFuture>

// Runs each call at once on the calling thread, so a test knows it has happened; the end is
// still handed over through the context's event loop, as the real runner does.
class InlineBlockingCalls final : public platform::BlockingCalls
{
public:
    // While set, calls go there instead: for work that waits for the test.
    platform::BlockingCalls *divertTo = nullptr;

    QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) override
    {
        if (divertTo)
            return divertTo->run(std::move(call), context, std::move(done));
        call();
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
        return QtFuture::makeReadyFuture();
    }
};
