/*
 * Starts the helper with its options turned into command-line flags, either through the Wayland
 * test session or directly with an X or Wayland environment. It then reads the helper's standard
 * output as newline-ended reports. Each getter first parses whatever reports have arrived, so it
 * reflects only what was read by then. Commands go to the helper's standard input as single lines.
 */
#include "PasteTargetProcess.h"

#include "TestSupport.h"
#include "WaylandTestSession.h"

using namespace Qt::StringLiterals;

PasteTargetProcess::PasteTargetProcess(const QString &display, Options options)
{
    m_process.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{u"--title"_s, options.title};
    if (options.withoutWmPid)
        arguments << u"--without-wm-pid"_s;
    if (options.asTerminal)
        arguments << u"--as-terminal"_s;
    if (!options.windowClass.isEmpty())
        arguments << u"--window-class"_s << options.windowClass;
    if (options.holdsPseudoTerminal)
        arguments << u"--pseudo-terminal"_s;
    if (options.reportKeys)
        arguments << u"--report-keys"_s;
    if (options.onWayland) {
        // The program's path goes first in the list, followed by its arguments and the Wayland
        // platform variable.
        WaylandTestSession::start(m_process, {u"QT_QPA_PLATFORM=wayland"_s},
                                  QStringList{QStringLiteral(VOXTREL_PASTE_TARGET)} + arguments);
    } else {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty runtime folder means `display` names an X display.
        if (options.waylandRuntime.isEmpty()) {
            environment.insert(u"DISPLAY"_s, display);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        } else {
            // DISPLAY is removed so the client cannot fall back to an X server.
            environment.remove(u"DISPLAY"_s);
            environment.insert(u"WAYLAND_DISPLAY"_s, display);
            environment.insert(u"XDG_RUNTIME_DIR"_s, options.waylandRuntime);
            environment.insert(u"QT_QPA_PLATFORM"_s, u"wayland"_s);
        }
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(VOXTREL_PASTE_TARGET), arguments);
    }
    // Waits up to 15 s for a "ready" report to set a nonzero window id, or for the process to end;
    // started() then tells which happened.
    processEventsUntil([this] { return readReports(), m_windowId != 0 || m_process.state() == QProcess::NotRunning; },
                       15000);
}

PasteTargetProcess::~PasteTargetProcess()
{
    // A process that has already ended has nothing to quit.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the helper to quit, and kills it if it has not ended within 3 s.
    command("quit");
    if (!m_process.waitForFinished(3000))
        kill();
}

void PasteTargetProcess::readReports()
{
    m_pending += m_process.readAllStandardOutput();
    // Only complete lines are parsed; a partial tail stays pending for the next call. For "text 1
    // 6869\nke", the text line is parsed and "ke" is kept.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QList<QByteArray> fields = m_pending.left(end).split(' ');
        m_pending.remove(0, end + 1);
        if (fields.value(0) == "ready") {
            // A malformed id parses as 0, so started() stays false.
            m_windowId = fields.value(1).toUInt();
        } else if (fields.value(0) == "text") {
            // The time is read as nanoseconds since the steady clock's epoch. The text is
            // hex-encoded UTF-8, so spaces in it cannot split fields; for example, "6869" becomes
            // "hi".
            m_changedAt = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(fields.value(1).toLongLong()));
            m_text = QString::fromUtf8(QByteArray::fromHex(fields.value(2)));
            ++m_changes;
        } else if (fields.value(0) == "key") {
            // The fields are press or release, then key and modifiers; any word other than "press"
            // counts as a release.
            m_keyEvents.push_back({fields.value(1) == "press", fields.value(2).toInt(), fields.value(3).toInt()});
        } else if (fields.value(0) == "clipboard") {
            m_clipboard = QString::fromUtf8(QByteArray::fromHex(fields.value(1)));
        }
    }
}

QString PasteTargetProcess::text()
{
    readReports();
    return m_text;
}

std::vector<PasteTargetProcess::KeyEvent> PasteTargetProcess::keyEvents()
{
    readReports();
    return m_keyEvents;
}

int PasteTargetProcess::changes()
{
    readReports();
    return m_changes;
}

std::chrono::steady_clock::time_point PasteTargetProcess::changedAt()
{
    readReports();
    return m_changedAt;
}

bool PasteTargetProcess::waitForText(const QString &expected, int timeoutMs)
{
    return processEventsUntil([&] { return text() == expected; }, timeoutMs);
}

std::optional<QString> PasteTargetProcess::clipboard()
{
    // Clearing first means the wait below ends only on a reply to this request. If no reply comes,
    // the result stays empty.
    m_clipboard.reset();
    command("clipboard");
    // The event loop runs meanwhile: the clipboard's owner may be this very process.
    processEventsUntil([this] { return readReports(), m_clipboard.has_value(); });
    return m_clipboard;
}

void PasteTargetProcess::clear()
{
    command("clear");
    // Waits until the helper reports an empty text.
    processEventsUntil([this] { return text().isEmpty(); });
}

void PasteTargetProcess::kill()
{
    m_process.kill();
    // Waits at most 3 s for the killed process to end.
    m_process.waitForFinished(3000);
}

void PasteTargetProcess::command(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Waits up to 1 s for the line to be written.
    m_process.waitForBytesWritten(1000);
}
