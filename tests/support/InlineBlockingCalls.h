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
    QFuture<void> run(std::function<void()> call, QObject *context, std::function<void()> done) override
    {
        call();
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
        return QtFuture::makeReadyFuture();
    }
};
