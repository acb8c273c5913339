// Loaded into a program with LD_PRELOAD, so the program runs from its own main, unchanged: once
// its first widget paint has gone through it writes "painted" to the file descriptor named by
// VOXTREL_FIRST_PAINT_FD and ends at once. StartupBench loads it into the real program and into
// the empty window alike.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>
#include <unistd.h>

namespace {

class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(int fd) : m_fd(fd) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            const int fd = m_fd;
            QTimer::singleShot(0, [fd] {
                (void)!::write(fd, "painted\n", 8);
                _exit(0);
            });
        }
        return false;
    }

private:
    int m_fd;
    bool m_seen = false;
};

// Runs as the application object is made, before the program builds anything.
void watchFirstPaint()
{
    const QByteArray fd = qgetenv("VOXTREL_FIRST_PAINT_FD");
    if (fd.isEmpty())
        return;
    // On the whole application: a window covered by opaque children may never get a paint event
    // of its own.
    QCoreApplication::instance()->installEventFilter(new FirstPaint(fd.toInt()));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)
