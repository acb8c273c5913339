// Finished dictations delivered through the real X11 adapters and the real clipboard into real
// programs on the test display: the paste-target program's line edit, as itself or standing in
// for terminal emulators and an editor, and xterm. Behind each
// target waits a witness window, which would catch a paste that went astray and reads the
// clipboard back through the X server.
#include "X11DeliveryScene.h"
#include "PasteTargetProcess.h"
#include "ScopedKeyboardLayout.h"
#include "StatusTexts.h"
#include "TerminalTargetProcess.h"
#include "X11DisplayTest.h"
#include "X11RunningApplication.h"
#include "X11WindowInfo.h"

#include <QFile>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <xcb/xtest.h>

using namespace Qt::StringLiterals;
using Phase = DictationModel::Phase;
using platform::X11Connection;
using platform::X11WindowInfo;

namespace {
using StatusTexts::copied;

// A program the text should land in.
class Target
{
public:
    virtual ~Target() = default;
    virtual bool started() const = 0;
    virtual QString name() const = 0; // as the status names it
    virtual xcb_window_t window() const = 0;
    virtual QString received() = 0;
    virtual void kill() = 0;
};

class LineEditTarget final : public Target
{
public:
    // `name` is the window's class as the options make it.
    LineEditTarget(const QString &display, PasteTargetProcess::Options options, const QString &name)
        : m_process(display, options), m_name(name)
    {
    }
    bool started() const override { return m_process.started(); }
    QString name() const override { return m_name; }
    xcb_window_t window() const override { return m_process.windowId(); }
    QString received() override { return m_process.text(); }
    void kill() override { m_process.kill(); }

private:
    PasteTargetProcess m_process;
    QString m_name;
};

class TerminalTarget final : public Target
{
public:
    TerminalTarget(const QString &display, X11Connection &connection) : m_process(display, connection) {}
    bool started() const override { return m_process.started(); }
    QString name() const override { return u"XTerm"_s; }
    xcb_window_t window() const override { return m_process.windowId(); }
    QString received() override { return m_process.received(); }
    void kill() override { m_process.kill(); }

private:
    TerminalTargetProcess m_process;
};

enum class TargetKind {
    lineEdit,
    terminal, // xterm
    terminalLike, // the line edit with GNOME Terminal's keys
    // The line edit with a terminal's keys, as terminal emulators missing from the table:
    unlistedTerminal, // Guake: holds a pseudo-terminal master, no desktop entry
    terminalByDesktopEntry, // Ghostty: its desktop entry lists TerminalEmulator
    // The line edit with its own keys as VS Code: holds a pseudo-terminal master for its terminal
    // panel, and its desktop entry makes it an editor.
    editorWithTerminal,
};

// The desktop entries the poster consults, in a folder of the test's own.
QStringList applicationFolders()
{
    static const QTemporaryDir folder;
    static const bool written = [] {
        const auto write = [](const QString &name, const QByteArray &content) {
            QFile file(folder.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
        };
        return write(u"com.mitchellh.ghostty.desktop"_s,
                     "[Desktop Entry]\nType=Application\nName=Ghostty\nCategories=System;TerminalEmulator;\n"
                     "StartupWMClass=com.mitchellh.ghostty\n")
            && write(u"code.desktop"_s, "[Desktop Entry]\nType=Application\nName=Visual Studio Code\n"
                                        "Categories=TextEditor;Development;IDE;\nStartupWMClass=Code\n");
    }();
    return written ? QStringList{folder.path()} : QStringList{};
}

std::unique_ptr<Target> makeTarget(TargetKind kind, const QString &display, X11Connection &connection)
{
    const auto lineEdit = [&](PasteTargetProcess::Options options, const QString &name) {
        options.title = u"Target"_s;
        return std::make_unique<LineEditTarget>(display, options, name);
    };
    switch (kind) {
    case TargetKind::lineEdit:
        return lineEdit({}, u"voxtrel-paste-target"_s);
    case TargetKind::terminal:
        return std::make_unique<TerminalTarget>(display, connection);
    case TargetKind::terminalLike:
        return lineEdit({.asTerminal = true}, u"gnome-terminal"_s);
    case TargetKind::unlistedTerminal:
        return lineEdit({.asTerminal = true, .windowClass = u"Guake"_s, .holdsPseudoTerminal = true}, u"Guake"_s);
    case TargetKind::terminalByDesktopEntry:
        return lineEdit({.asTerminal = true, .windowClass = u"com.mitchellh.ghostty"_s}, u"com.mitchellh.ghostty"_s);
    case TargetKind::editorWithTerminal:
        return lineEdit({.windowClass = u"Code"_s, .holdsPseudoTerminal = true}, u"Code"_s);
    }
    return nullptr;
}

// Asks the window manager to activate a window, as the user would.
void activate(X11Connection &connection, xcb_window_t window)
{
    if (const std::optional<X11WindowInfo> info = X11WindowInfo::read(connection, window))
        platform::X11RunningApplication(connection, *info).activate();
}

// What happens between the start of the recording and the final text.
enum class Meanwhile {
    nothing,
    targetQuits,
    // Withdrawn (unmapped), the window still exists but the window manager no longer shows it and
    // will not activate it.
    targetCannotComeToFront,
    // The user works in another window, and whenever the target comes forward takes the front back.
    anotherWindowTakesTheFront,
    // The user still holds Alt (left) when the paste comes; it is held again afterwards.
    altHeld,
};

struct DeliveryCase
{
    const char *name;
    TargetKind kind;
    Meanwhile meanwhile;
    QString layout; // the keyboard layout during the session, when not "us"
    bool pasted;
};

void PrintTo(const DeliveryCase &c, std::ostream *out)
{
    *out << c.name;
}

// Presses a key as the user would hold it, and lets it go at the end.
class HeldKey
{
public:
    HeldKey(X11Connection &connection, xcb_keysym_t keysym)
        : m_connection(connection), m_keycode(connection.keyboardMap().keycodes(keysym).front())
    {
        fake(XCB_KEY_PRESS);
    }
    ~HeldKey() { fake(XCB_KEY_RELEASE); }

    bool isDown()
    {
        const xcb_query_keymap_cookie_t cookie = xcb_query_keymap(m_connection.xcb());
        const auto keys = m_connection.waitForReply<xcb_query_keymap_reply_t>(cookie.sequence);
        return keys && (keys->keys[m_keycode / 8] & (1 << (m_keycode % 8)));
    }

private:
    void fake(uint8_t type)
    {
        xcb_test_fake_input(m_connection.xcb(), type, m_keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        m_connection.sync();
    }
    X11Connection &m_connection;
    xcb_keycode_t m_keycode;
};

void takeFrontWhenever(X11Connection &connection, xcb_window_t target, xcb_window_t other)
{
    activate(connection, other);
    const uint32_t propertyChanges[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(connection.xcb(), connection.rootWindow(), XCB_CW_EVENT_MASK, propertyChanges);
    const xcb_atom_t activeAtom = connection.atom("_NET_ACTIVE_WINDOW");
    connection.addEventFilter(&connection, [&connection, activeAtom, target, other](const xcb_generic_event_t *event) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == activeAtom
            && X11WindowInfo::activeWindow(connection) == target)
            activate(connection, other);
        return false;
    });
}

class X11Delivery : public X11DisplayTest, public testing::WithParamInterface<DeliveryCase>
{
};
}

TEST_P(X11Delivery, EndsAsItsOutcomeSays)
{
    const DeliveryCase &c = GetParam();
    const QString text = u"Grüße aus Voxtrel — 2 × 3"_s;
    std::optional<ScopedKeyboardLayout> layout;
    if (!c.layout.isEmpty()) {
        layout.emplace(display, c.layout);
        ASSERT_TRUE(layout->isSet()) << "setxkbmap " << c.layout.toStdString();
    }
    PasteTargetProcess witness(display, {.title = u"Witness"_s});
    ASSERT_TRUE(witness.started());
    const QStringList entries = applicationFolders();
    ASSERT_FALSE(entries.isEmpty());
    std::unique_ptr<Target> target = makeTarget(c.kind, display, *connection);
    ASSERT_TRUE(target->started());
    ASSERT_TRUE(waitUntilActive(target->window()));

    X11DeliveryScene scene(*connection, platform::TerminalEmulators(entries));
    scene.record();
    std::optional<HeldKey> alt;
    switch (c.meanwhile) {
    case Meanwhile::nothing:
        break;
    case Meanwhile::targetQuits:
        target->kill();
        EXPECT_TRUE(waitUntilActive(witness.windowId()));
        break;
    case Meanwhile::targetCannotComeToFront:
        xcb_unmap_window(connection->xcb(), target->window());
        connection->flush();
        EXPECT_TRUE(waitUntilActive(witness.windowId()));
        break;
    case Meanwhile::anotherWindowTakesTheFront:
        takeFrontWhenever(*connection, target->window(), witness.windowId());
        EXPECT_TRUE(waitUntilActive(witness.windowId()));
        break;
    case Meanwhile::altHeld:
        alt.emplace(*connection, XK_Alt_L);
        break;
    }
    ASSERT_TRUE(scene.finishWith(text));

    DictationModel &model = scene.h.m();
    EXPECT_EQ(model.phase(), Phase::idle);
    EXPECT_EQ(model.transcript(), text);
    if (c.pasted) {
        EXPECT_EQ(model.indicator(), DictationIndicator::delivered);
        EXPECT_EQ(model.status(), u"Sent to "_s + target->name() + u" and copied to your clipboard."_s);
        EXPECT_TRUE(processEventsUntil([&] { return target->received() == text; })) << target->received().toStdString();
    } else {
        EXPECT_EQ(model.indicator(), DictationIndicator::copied);
        EXPECT_EQ(model.status(), copied);
    }
    // Exactly once, and nowhere else: whatever was posted has arrived by the time the witness has
    // read the clipboard back through the X server.
    EXPECT_EQ(witness.clipboard(), text);
    EXPECT_EQ(witness.changes(), 0) << witness.text().toStdString();
    if (c.pasted) {
        EXPECT_EQ(target->received(), text);
    } else if (c.meanwhile != Meanwhile::targetQuits) {
        EXPECT_EQ(target->received(), QString());
    }
    if (alt) {
        EXPECT_TRUE(alt->isDown());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, X11Delivery,
    testing::Values(
        DeliveryCase{"LineEditPasted", TargetKind::lineEdit, Meanwhile::nothing, {}, true},
        DeliveryCase{"TerminalPasted", TargetKind::terminal, Meanwhile::nothing, {}, true},
        DeliveryCase{"TerminalLikePastedWithControlShiftV", TargetKind::terminalLike, Meanwhile::nothing, {}, true},
        DeliveryCase{"UnlistedTerminalPastedWithControlShiftV", TargetKind::unlistedTerminal, Meanwhile::nothing, {}, true},
        DeliveryCase{"TerminalByDesktopEntryPastedWithControlShiftV", TargetKind::terminalByDesktopEntry, Meanwhile::nothing, {}, true},
        DeliveryCase{"EditorWithTerminalPastedWithControlV", TargetKind::editorWithTerminal, Meanwhile::nothing, {}, true},
        DeliveryCase{"LineEditQuitBeforeThePaste", TargetKind::lineEdit, Meanwhile::targetQuits, {}, false},
        DeliveryCase{"TerminalQuitBeforeThePaste", TargetKind::terminal, Meanwhile::targetQuits, {}, false},
        DeliveryCase{"LineEditNotComingToTheFront", TargetKind::lineEdit, Meanwhile::targetCannotComeToFront, {}, false},
        DeliveryCase{"TerminalNotComingToTheFront", TargetKind::terminal, Meanwhile::targetCannotComeToFront, {}, false},
        DeliveryCase{"LineEditAnotherWindowActivated", TargetKind::lineEdit, Meanwhile::anotherWindowTakesTheFront, {}, false},
        DeliveryCase{"TerminalAnotherWindowActivated", TargetKind::terminal, Meanwhile::anotherWindowTakesTheFront, {}, false},
        DeliveryCase{"LineEditGreekLayout", TargetKind::lineEdit, Meanwhile::nothing, u"gr"_s, true},
        DeliveryCase{"TerminalRussianLayout", TargetKind::terminal, Meanwhile::nothing, u"ru"_s, true},
        DeliveryCase{"TerminalLikeRussianLayout", TargetKind::terminalLike, Meanwhile::nothing, u"ru"_s, true},
        DeliveryCase{"LineEditAltHeld", TargetKind::lineEdit, Meanwhile::altHeld, {}, true},
        DeliveryCase{"TerminalAltHeld", TargetKind::terminal, Meanwhile::altHeld, {}, true}),
    [](const testing::TestParamInfo<DeliveryCase> &info) { return info.param.name; });
