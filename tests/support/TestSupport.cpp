/*
 * Helpers shared by the test programs: choosing the display platform, running the event loop until
 * a condition holds, draining posted events, stopping helper processes and printing Qt strings in
 * GoogleTest messages. The drain relies on one application-wide event filter that counts every
 * delivered event.
 */
#include "TestSupport.h"

#include <QThread>

#include <ostream>

namespace {
// Counts every event the application delivers, so a drain can tell when a round delivered none.
class EventCounter final : public QObject
{
public:
    quint64 count = 0;

protected:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        return false;
    }
};

EventCounter &eventCounter()
{
    // Built on first use and parented to the application, so a QCoreApplication must exist by the
    // first drain; the filter then lives as long as the application.
    static EventCounter *counter = [] {
        auto *created = new EventCounter;
        created->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(created);
        return created;
    }();
    return *counter;
}
}

void chooseTestDisplay()
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else {
        qputenv("DISPLAY", display);
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

bool processEventsUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero timeout. Each round runs events for at most 10 ms, then sleeps 1 ms.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void drainPostedEvents()
{
    EventCounter &counter = eventCounter();
    for (;;) {
        quint64 before = counter.count;
        QCoreApplication::sendPostedEvents();
        // A round that delivered nothing means the queue is empty. Events posted by delivered ones
        // raise the count and bring another round.
        if (counter.count == before)
            return;
    }
}

void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    // Printable ASCII as is, everything else escaped, so binary bodies stay readable.
    *out << '"';
    // Each byte is escaped on its own, so a UTF-8 "é" prints as \xc3\xa9.
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\' || byte == '"')
            *out << '\\' << c;
        else if (byte >= 0x20 && byte < 0x7f)
            *out << c;
        else if (c == '\r')
            *out << "\\r";
        else if (c == '\n')
            *out << "\\n";
        else
            *out << "\\x" << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 0xf];
    }
    *out << '"';
}

void stopProcess(QProcess &process, int graceMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished();
    }
}
