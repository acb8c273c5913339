// A program to paste into, for the delivery tests and the paste benchmarks: one window with a
// focused line edit, on X11 or Wayland. It reports on stdout, one line each:
//   ready <window id>              once the window manager names its window as the active one
//                                  (on Wayland: once it has the keyboard focus; the id is 1)
//   text <steady ns> <hex UTF-8>   whenever the line edit's text changes (steady_clock time)
//   clipboard <hex UTF-8>          the desktop clipboard's text, when asked
//   key <press|release> <Qt key> <Qt modifiers>   each key event the line edit gets (--report-keys)
// and takes commands on stdin: "clipboard", "clear", "quit".
// --title <text> names the window; --without-wm-pid removes _NET_WM_PID from it, as some
// toolkits never set it; --as-terminal makes it a stand-in for GNOME Terminal: WM_CLASS (and
// Wayland application id) "gnome-terminal", Ctrl+Shift+V pastes and Ctrl+V types "^V", as it
// does in a shell. Its Wayland application id is "voxtrel-paste-target" otherwise.
// --window-class <name> gives the window another class; --pseudo-terminal holds a
// pseudo-terminal master open, as terminal emulators and editors with a terminal inside do.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
void report(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The keys of a terminal emulator: Ctrl+V is a control character, Ctrl+Shift+V pastes.
class TerminalKeys final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        auto *edit = static_cast<QLineEdit *>(watched);
        if (key->key() == Qt::Key_V && modifiers == Qt::ControlModifier) {
            edit->insert(u"^V"_s);
            return true;
        }
        if (key->key() == Qt::Key_V && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
            edit->paste();
            return true;
        }
        return key->matches(QKeySequence::Paste); // nothing else pastes
    }
};

xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t *connection, const QByteArray &name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

void removeWmPid(QWidget &window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    xcb_delete_property(connection, static_cast<xcb_window_t>(window.winId()), atom(connection, "_NET_WM_PID"));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// Reports the key events of the line edit, for tests that check no key is left held.
class KeyReporter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            report(QByteArray(event->type() == QEvent::KeyPress ? "key press " : "key release ")
                   + QByteArray::number(key->key()) + ' ' + QByteArray::number(int(key->modifiers())));
        }
        return false;
    }
};

bool isActiveWindow(QWidget &window)
{
    if (QGuiApplication::platformName() == u"wayland"_s)
        return window.isActiveWindow(); // the compositor gave it the keyboard focus
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, atom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    const bool active = reply && xcb_get_property_value_length(reply) == 4
        && *static_cast<const xcb_window_t *>(xcb_get_property_value(reply)) == window.winId();
    std::free(reply);
    return active;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool asTerminal = arguments.contains(u"--as-terminal"_s);
    if (asTerminal)
        QCoreApplication::setApplicationName(u"gnome-terminal"_s); // also the window's class
    QGuiApplication::setDesktopFileName(asTerminal ? u"gnome-terminal"_s : u"voxtrel-paste-target"_s);
    if (const qsizetype classAt = arguments.indexOf(u"--window-class"_s); classAt > 0 && classAt + 1 < arguments.size())
        QCoreApplication::setApplicationName(arguments.at(classAt + 1));
    if (arguments.contains(u"--pseudo-terminal"_s) && ::posix_openpt(O_RDWR | O_NOCTTY) < 0)
        return 1; // held until the program ends
    const qsizetype titleAt = arguments.indexOf(u"--title"_s);
    const QString title = titleAt > 0 && titleAt + 1 < arguments.size() ? arguments.at(titleAt + 1) : u"Paste target"_s;

    QWidget window;
    window.setWindowTitle(title);
    auto *edit = new QLineEdit(&window);
    (new QVBoxLayout(&window))->addWidget(edit);
    if (asTerminal)
        edit->installEventFilter(new TerminalKeys(edit));
    // Installed last, so it sees each key event first.
    if (arguments.contains(u"--report-keys"_s))
        edit->installEventFilter(new KeyReporter(edit));
    window.resize(420, 80);
    QObject::connect(edit, &QLineEdit::textChanged, [](const QString &text) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        report("text " + QByteArray::number(qint64(std::chrono::nanoseconds(now).count())) + ' '
               + text.toUtf8().toHex());
    });

    QTimer untilActive;
    untilActive.setInterval(10);
    QObject::connect(&untilActive, &QTimer::timeout, [&] {
        if (!isActiveWindow(window))
            return;
        untilActive.stop();
        report("ready " + QByteArray::number(QGuiApplication::platformName() == u"wayland"_s ? 1 : window.winId()));
    });

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0)
            return app.quit(); // the test has gone
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "clipboard")
                report("clipboard " + QGuiApplication::clipboard()->text().toUtf8().toHex());
            else if (command == "clear")
                edit->clear();
            else if (command == "quit")
                app.quit();
        }
    });

    window.show();
    if (arguments.contains(u"--without-wm-pid"_s))
        removeWmPid(window);
    window.activateWindow();
    edit->setFocus();
    untilActive.start();
    return app.exec();
}
