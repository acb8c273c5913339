/*
 * Starts xterm on the given display with a shell that puts its tty into raw mode without echo and
 * copies everything it reads into a file in a temporary folder. The constructor then waits until
 * an xterm window is the active one. received() reads that file back, and kill(), also called by
 * the destructor, ends xterm if it still runs.
 */
#include "TerminalTargetProcess.h"

#include "TestSupport.h"
#include "X11Connection.h"
#include "X11WindowInfo.h"

#include <QFile>

using namespace Qt::StringLiterals;

TerminalTargetProcess::TerminalTargetProcess(const QString &display, platform::X11Connection &connection)
{
    const QString output = m_folder.filePath(u"received"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display);
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // The output file appears once the shell runs, after the terminal has set up its pty.
    const QString command = u"stty raw -echo; exec cat > '%1'"_s.arg(output);
    m_process.start(u"xterm"_s, {u"-u8"_s, u"-e"_s, u"sh"_s, u"-c"_s, command});
    // Each round first waits for the output file, which shows the shell is running. If the process
    // ends, the wait stops early with m_window unset, so started() is false. Only an active window
    // owned by xterm's own process ID is taken.
    processEventsUntil(
        [&] {
            if (m_process.state() == QProcess::NotRunning || !QFile::exists(output))
                return m_process.state() == QProcess::NotRunning;
            const xcb_window_t active = platform::X11WindowInfo::activeWindow(connection);
            const std::optional<platform::X11WindowInfo> info = platform::X11WindowInfo::read(connection, active);
            if (info && info->processId == m_process.processId())
                m_window = active;
            return m_window != XCB_WINDOW_NONE;
        },
        15000);
}

TerminalTargetProcess::~TerminalTargetProcess()
{
    kill();
}

QString TerminalTargetProcess::received() const
{
    QFile file(m_folder.filePath(u"received"_s));
    // Before the shell creates the file, or after a failed start, the text is empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void TerminalTargetProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}
