// The Wayland delivery adapters against the real compositor of the test desktop (sway): the
// data-control clipboard read by wl-paste and taken over by wl-copy, the virtual keyboard's paste
// chord into a native Qt line edit, and the window list's frontmost window and its activation.
#include "DataControlClipboard.h"
#include "ForeignToplevelApplication.h"
#include "PasteTargetProcess.h"
#include "TestSupport.h"
#include "WaylandDelivery.h"
#include "WaylandTestSession.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <gtest/gtest.h>

#include <map>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using platform::WaylandDelivery;

namespace {
// The fixture skips every test when no compositor socket is available. Otherwise it opens the
// adapters under the given application id and requires all four before any test runs.
class WaylandDesktop : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!WaylandTestSession::available())
            GTEST_SKIP() << "No test Wayland compositor: scripts/test.sh starts one.";
        delivery = WaylandDelivery::open(u"voxtrel-adapter-test"_s, WaylandTestSession::socketPath());
        ASSERT_TRUE(delivery);
        ASSERT_TRUE(delivery->clipboard && delivery->pasteKeys && delivery->trust && delivery->workspace)
            << "sway offers data control, virtual keyboards and its window list to every client";
    }

    static std::optional<QByteArray> paste(const QString &type = u"text/plain;charset=utf-8"_s)
    {
        // --no-newline keeps wl-paste from appending a line break, so the bytes compare exactly
        // with the written text. The tests expect nullopt when the type is not offered.
        return WaylandTestSession::run({u"wl-paste"_s, u"--no-newline"_s, u"--type"_s, type});
    }

    std::unique_ptr<WaylandDelivery> delivery;
};

using DataControlClipboardTest = WaylandDesktop;
}

TEST_F(DataControlClipboardTest, EveryTextTypeReadsTheText)
{
    // The non-ASCII characters make the check depend on UTF-8 encoding, not only on plain ASCII.
    const QString text = u"Grüße aus Voxtrel — 2 × 3"_s;
    ASSERT_TRUE(delivery->clipboard->writeText(text));
    EXPECT_TRUE(delivery->clipboard->ownsSelection());
    for (const QString &type : {u"text/plain;charset=utf-8"_s, u"text/plain"_s, u"UTF8_STRING"_s}) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(paste(type), text.toUtf8());
    }
    // A type it does not offer gives nothing, not the text in another form.
    EXPECT_EQ(paste(u"image/png"_s), std::nullopt);
}

TEST_F(DataControlClipboardTest, LargeTextIsServedWhole)
{
    // Far beyond what a pipe holds, so the text goes out in many pieces while the event loop runs.
    QString text;
    // The loop adds lines until the text reaches 3,000,000 UTF-16 units. Each line holds multibyte
    // characters, so the UTF-8 form is larger still.
    for (int line = 0; text.size() < 3'000'000; ++line)
        text += u"Zeile %1: Größenordnung — ✓\n"_s.arg(line);
    ASSERT_TRUE(delivery->clipboard->writeText(text));
    EXPECT_EQ(paste(), text.toUtf8());
    // Served once, served again: the selection stays the program's.
    EXPECT_EQ(paste(), text.toUtf8());
}

TEST_F(DataControlClipboardTest, AnotherProgramsCopyIsNoticed)
{
    ASSERT_TRUE(delivery->clipboard->writeText(u"first"_s));
    ASSERT_TRUE(WaylandTestSession::run({u"wl-copy"_s, u"from elsewhere"_s}));
    // The adapter learns of the other program's copy only from compositor events, so the test
    // pumps the event loop until ownership is dropped.
    EXPECT_TRUE(processEventsUntil([&] { return !delivery->clipboard->ownsSelection(); }));
    EXPECT_EQ(paste(), "from elsewhere");

    ASSERT_TRUE(delivery->clipboard->writeText(u"second"_s));
    // Writing again takes the selection back at once.
    EXPECT_TRUE(delivery->clipboard->ownsSelection());
    EXPECT_EQ(paste(), "second");
}

TEST_F(DataControlClipboardTest, ClearedSelectionIsNoLongerTheText)
{
    ASSERT_TRUE(delivery->clipboard->writeText(u"kept for a moment"_s));
    delivery->clipboard->clear();
    EXPECT_FALSE(delivery->clipboard->ownsSelection());
    // The paste may give nothing or some other text, but not the cleared text.
    EXPECT_NE(paste(), "kept for a moment");
}

TEST_F(DataControlClipboardTest, BrokenConnectionCopiesNothing)
{
    // A request the protocol forbids (an offer after the source was set) makes the compositor
    // close the connection.
    zwlr_data_control_source_v1 *source = zwlr_data_control_manager_v1_create_data_source(delivery->connection->dataControl());
    // The source and device are made directly on the adapters' own connection, so the protocol
    // error closes the connection they share.
    zwlr_data_control_device_v1 *device =
        zwlr_data_control_manager_v1_get_data_device(delivery->connection->dataControl(), delivery->connection->seat());
    zwlr_data_control_device_v1_set_selection(device, source);
    zwlr_data_control_source_v1_offer(source, "text/plain");
    // The round trip fails once the compositor has closed the connection, and the connection then
    // reports itself dead.
    EXPECT_FALSE(delivery->connection->roundTrip());
    EXPECT_FALSE(delivery->connection->isAlive());

    // Every adapter then fails: no write, no ownership, no trust, no paste and no frontmost
    // window.
    EXPECT_FALSE(delivery->clipboard->writeText(u"lost"_s));
    EXPECT_FALSE(delivery->clipboard->ownsSelection());
    EXPECT_FALSE(delivery->trust->isTrusted());
    EXPECT_FALSE(delivery->pasteKeys->postPaste());
    EXPECT_EQ(delivery->workspace->frontmostApplication(), nullptr);
    // The client-side proxies are still freed after the connection is gone.
    zwlr_data_control_device_v1_destroy(device);
    zwlr_data_control_source_v1_destroy(source);
}

namespace {
// The user's own keyboard, another virtual one, with its left Alt held down until the end.
class HeldAlt
{
public:
    // A connection of its own acts as a second keyboard, apart from the adapters' virtual
    // keyboard.
    HeldAlt() : m_connection(platform::WaylandConnection::open(WaylandTestSession::socketPath()))
    {
        static constexpr char keymap[] = R"(xkb_keymap {
xkb_keycodes "alt" { minimum = 8; maximum = 255; <LALT> = 64; };
xkb_types "alt" { include "complete" };
xkb_compatibility "alt" { include "complete" };
xkb_symbols "alt" { key <LALT> { [ Alt_L ] }; modifier_map Mod1 { <LALT> }; };
};
)";
        // On any early return m_keyboard stays null and m_held false, so isHeld() reports failure
        // and the destructor does nothing.
        if (!m_connection || !m_connection->virtualKeyboards())
            return;
        const int fd = memfd_create("held-alt", MFD_CLOEXEC);
        // sizeof keymap includes the trailing NUL. The same byte count is written here and
        // announced to the compositor.
        if (fd < 0 || ::write(fd, keymap, sizeof keymap) != ssize_t(sizeof keymap))
            return;
        m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(m_connection->virtualKeyboards(),
                                                                            m_connection->seat());
        zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, sizeof keymap);
        ::close(fd);
        // Evdev code 56 is xkb keycode 64, since xkb codes are evdev codes plus 8, which is the
        // <LALT> the keymap defines.
        zwp_virtual_keyboard_v1_key(m_keyboard, 0, leftAlt, WL_KEYBOARD_KEY_STATE_PRESSED);
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, mod1, 0, 0, 0);
        // The key is counted as held only once the compositor has processed the press and
        // modifiers.
        m_held = m_connection->roundTrip();
    }
    ~HeldAlt()
    {
        if (!m_keyboard)
            return;
        // Timestamp 1 follows the press's 0. The release and the cleared modifiers are flushed by
        // the round trip before the object is gone.
        zwp_virtual_keyboard_v1_key(m_keyboard, 1, leftAlt, WL_KEYBOARD_KEY_STATE_RELEASED);
        zwp_virtual_keyboard_v1_modifiers(m_keyboard, 0, 0, 0, 0);
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
        m_connection->roundTrip();
    }
    bool isHeld() const { return m_held; }

private:
    static constexpr uint32_t leftAlt = 56; // evdev
    // Bit 3 is Mod1 in the standard X modifier order of Shift, Lock, Control, Mod1, which the
    // keymap maps to left Alt.
    static constexpr uint32_t mod1 = 1u << 3;
    std::unique_ptr<platform::WaylandConnection> m_connection;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    bool m_held = false;
};

struct ChordCase
{
    const char *name;
    bool asTerminal;
    QString appId;
    // Qt key codes the target must see pressed once and released once.
    std::vector<int> chordKeys; // pressed and released, each exactly once
    bool altHeld = false; // on the user's keyboard, while the chord comes
};

// Lets test output show the case name instead of the struct's raw bytes.
void PrintTo(const ChordCase &c, std::ostream *out)
{
    *out << c.name;
}

class VirtualKeyboardPaste : public WaylandDesktop, public testing::WithParamInterface<ChordCase>
{
};
}

TEST_P(VirtualKeyboardPaste, PastesOnceAndReleasesEveryKey)
{
    const ChordCase &c = GetParam();
    PasteTargetProcess target({}, {.asTerminal = c.asTerminal, .onWayland = true, .reportKeys = true});
    ASSERT_TRUE(target.started());
    const std::shared_ptr<platform::RunningApplication> front = delivery->workspace->frontmostApplication();
    ASSERT_TRUE(front);
    // The target window is frontmost as soon as it has started, and its name is the expected
    // application id.
    EXPECT_EQ(front->localizedName(), c.appId);

    const QString text = u"Grüße aus Voxtrel — 2 × 3"_s;
    ASSERT_TRUE(delivery->clipboard->writeText(text));
    ASSERT_TRUE(delivery->trust->isTrusted());
    std::optional<HeldAlt> alt;
    if (c.altHeld) {
        alt.emplace();
        ASSERT_TRUE(alt->isHeld());
    }
    ASSERT_TRUE(delivery->pasteKeys->postPaste());
    EXPECT_TRUE(target.waitForText(text)) << target.text().toStdString();
    // Nothing typed twice: a second paste or a stray V would show within this time.
    processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(target.text(), text);
    EXPECT_EQ(target.changes(), 1);

    // The user lets go of their key; then every key pressed has been let go.
    alt.reset();
    // Tallies key events of one direction per key, so a press without its release shows up as
    // unequal maps.
    const auto count = [&target](bool press) {
        std::map<int, int> counts;
        for (const PasteTargetProcess::KeyEvent &event : target.keyEvents()) {
            if (event.press == press)
                ++counts[event.key];
        }
        return counts;
    };
    // Equal maps mean every key pressed, including the user's Alt, has been released.
    EXPECT_TRUE(processEventsUntil([&] { return count(true) == count(false); }, 2000))
        << "every key pressed is let go";
    std::map<int, int> presses = count(true);
    std::map<int, int> releases = count(false);
    for (int key : c.chordKeys) {
        SCOPED_TRACE(key);
        EXPECT_EQ(presses[key], 1);
        EXPECT_EQ(releases[key], 1);
    }
    // The chord's keys come with the chord's modifiers only, whatever the user holds.
    const int chord = Qt::ControlModifier | (c.asTerminal ? Qt::ShiftModifier : Qt::NoModifier);
    for (const PasteTargetProcess::KeyEvent &event : target.keyEvents()) {
        // Each V press must carry exactly the chord's modifiers. A held Alt on the other keyboard
        // must not appear on it.
        if (event.key == Qt::Key_V && event.press)
            EXPECT_EQ(event.modifiers, chord);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, VirtualKeyboardPaste,
    testing::Values(ChordCase{"LineEdit", false, u"voxtrel-paste-target"_s, {Qt::Key_Control, Qt::Key_V}},
                    ChordCase{"Terminal", true, u"gnome-terminal"_s, {Qt::Key_Control, Qt::Key_Shift, Qt::Key_V}},
                    ChordCase{"LineEditAltHeld", false, u"voxtrel-paste-target"_s, {Qt::Key_Control, Qt::Key_V}, true},
                    ChordCase{"TerminalAltHeld", true, u"gnome-terminal"_s, {Qt::Key_Control, Qt::Key_Shift, Qt::Key_V},
                              true}),
    [](const testing::TestParamInfo<ChordCase> &info) { return info.param.name; });

namespace {
using ForeignToplevelWorkspaceTest = WaylandDesktop;

bool focus(const QString &title)
{
    // Focuses the window with that title through swaymsg. The result is true when the command ran.
    return WaylandTestSession::run({u"swaymsg"_s, u"[title=\"%1\"] focus"_s.arg(title)}).has_value();
}
}

TEST_F(ForeignToplevelWorkspaceTest, FrontmostWindowIsRememberedActivatedAndSeenToClose)
{
    PasteTargetProcess first({}, {.title = u"First"_s, .onWayland = true});
    ASSERT_TRUE(first.started());
    const std::shared_ptr<platform::RunningApplication> firstApp = delivery->workspace->frontmostApplication();
    ASSERT_TRUE(firstApp);
    PasteTargetProcess second({}, {.title = u"Second"_s, .onWayland = true});
    ASSERT_TRUE(second.started());
    const std::shared_ptr<platform::RunningApplication> secondApp = delivery->workspace->frontmostApplication();
    ASSERT_TRUE(secondApp);
    // Two windows of one program, told apart by the window, since no process is known.
    EXPECT_FALSE(secondApp->isSameApplication(*firstApp));

    EXPECT_TRUE(firstApp->activate());
    // Activation shows up only through compositor events, so the test polls until the frontmost
    // window is the first one.
    EXPECT_TRUE(processEventsUntil([&] {
        const auto front = delivery->workspace->frontmostApplication();
        return front && front->isSameApplication(*firstApp);
    }));
    ASSERT_TRUE(focus(u"Second"_s));
    EXPECT_TRUE(processEventsUntil([&] {
        const auto front = delivery->workspace->frontmostApplication();
        return front && front->isSameApplication(*secondApp);
    }));

    EXPECT_FALSE(firstApp->isTerminated());
    first.kill();
    // The comma operator calls frontmostApplication on each poll and discards the result. Only
    // isTerminated decides when the wait ends.
    EXPECT_TRUE(processEventsUntil([&] { return delivery->workspace->frontmostApplication(), firstApp->isTerminated(); }));
    // A window that has closed can no longer be activated.
    EXPECT_FALSE(firstApp->activate());
    EXPECT_FALSE(secondApp->isTerminated());
}

TEST_F(ForeignToplevelWorkspaceTest, OwnWindowIsNoTarget)
{
    // A window with this program's application id stands for the program itself.
    auto own = WaylandDelivery::open(u"voxtrel-paste-target"_s, WaylandTestSession::socketPath());
    ASSERT_TRUE(own && own->workspace);
    PasteTargetProcess target({}, {.onWayland = true});
    ASSERT_TRUE(target.started());
    EXPECT_TRUE(delivery->workspace->frontmostApplication());
    // The main adapters see the target as frontmost, while the adapters sharing its id report no
    // target at all.
    EXPECT_EQ(own->workspace->frontmostApplication(), nullptr);
}
