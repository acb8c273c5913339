/*
 * Exercises X11Connection against a private X server: atoms, extensions, the keyboard map and how
 * it follows other clients, checked requests, event filters tied to a QObject context, and the
 * failures of opening or losing a server. Most tests use X11DisplayTest's connection to a shared
 * display and open a second connection where another client is needed, while the loss test runs
 * its own Xvfb so it can kill it. TemporaryKeysym undoes the one keyboard-map change made here, so
 * the shared display is left as it was found.
 */
#include "PrivateXServer.h"
#include "TestSupport.h"
#include "X11AccessibilityTrust.h"
#include "X11Connection.h"
#include "X11DisplayTest.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <X11/keysym.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <gmock/gmock.h>

using namespace Qt::StringLiterals;
using platform::X11Connection;
using testing::Contains;

namespace {
// Frees the keycode again when the test ends, whatever happened.
struct TemporaryKeysym
{
    X11Connection &connection;
    xcb_keycode_t keycode;
    ~TemporaryKeysym()
    {
        // One NoSymbol with one keysym per keycode empties the borrowed keycode again.
        const xcb_keysym_t none[] = {XCB_NO_SYMBOL};
        xcb_change_keyboard_mapping(connection.xcb(), 1, keycode, 1, none);
        // Sync so the map is restored on the server before the next test starts.
        connection.sync();
    }
};
}

using X11ConnectionTest = X11DisplayTest;

TEST_F(X11ConnectionTest, OpensWithRootAtomsExtensionsAndTrust)
{
    EXPECT_TRUE(connection->isAlive());
    EXPECT_NE(connection->rootWindow(), XCB_WINDOW_NONE);

    const xcb_atom_t active = connection->atom("_NET_ACTIVE_WINDOW");
    EXPECT_NE(active, XCB_ATOM_NONE);
    // A second lookup gives the same atom as the first.
    EXPECT_EQ(connection->atom("_NET_ACTIVE_WINDOW"), active);
    // Interned on the server, not numbered locally: another client gets the same atom.
    std::unique_ptr<X11Connection> other = X11Connection::open(display);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->atom("_NET_ACTIVE_WINDOW"), active);
    // A different name must give a different atom.
    EXPECT_NE(other->atom("_NET_WM_PID"), active);

    EXPECT_TRUE(connection->hasExtension(&xcb_test_id));
    // The test needs the XInput extension at version 2.0 or later.
    EXPECT_GE(connection->inputVersion(), QVersionNumber(2, 0));
    EXPECT_TRUE(platform::X11AccessibilityTrust(*connection).isTrusted());
}

// Xvfb's keyboard is evdev pc105 "us": the keycodes are those of every such X server.
TEST_F(X11ConnectionTest, KeyboardMapFindsKeysAndModifiers)
{
    const platform::X11KeyboardMap &map = connection->keyboardMap();
    ASSERT_FALSE(map.isEmpty());
    EXPECT_THAT(map.keycodes(XK_v), Contains(xcb_keycode_t(55)));
    EXPECT_EQ(map.keycodes(XK_v).front(), 55);
    EXPECT_EQ(map.keycodes(XK_space).front(), 65);
    // Column 1 is the shifted column of keycode 55, where the capital V sits.
    EXPECT_EQ(map.column(55, XK_V), 1);
    // The us layout has no Greek omega, so an empty list is what an absent keysym looks like.
    EXPECT_TRUE(map.keycodes(XK_Greek_omega).empty());

    struct Modifier
    {
        xcb_keysym_t keysym;
        uint16_t mask;
    };
    const Modifier modifiers[] = {
        {XK_Shift_L, XCB_MOD_MASK_SHIFT},  {XK_Control_L, XCB_MOD_MASK_CONTROL}, {XK_Control_R, XCB_MOD_MASK_CONTROL},
        {XK_Alt_L, XCB_MOD_MASK_1},        {XK_Num_Lock, XCB_MOD_MASK_2},        {XK_Super_L, XCB_MOD_MASK_4},
        {XK_Caps_Lock, XCB_MOD_MASK_LOCK}, {XK_v, 0},                            {XK_space, 0},
    };
    for (const Modifier &modifier : modifiers)
        EXPECT_EQ(map.modifierMask(modifier.keysym), modifier.mask) << "keysym 0x" << std::hex << modifier.keysym;
    // The mask can also be found from the keycode instead of the keysym.
    EXPECT_EQ(map.modifierMaskOfKeycode(map.keycodes(XK_Control_L).front()), XCB_MOD_MASK_CONTROL);

    const std::optional<xcb_keycode_t> unused = map.unusedKeycode();
    ASSERT_TRUE(unused);
    // An unused keycode has NoSymbol in every column of the map, not just the first.
    for (int column = 0; column < map.keysymsPerKeycode(); ++column)
        EXPECT_EQ(map.keysym(*unused, column), XCB_NO_SYMBOL);
}

TEST_F(X11ConnectionTest, FollowsKeyboardMapChangesOfOtherClients)
{
    const std::optional<xcb_keycode_t> unused = connection->keyboardMap().unusedKeycode();
    ASSERT_TRUE(unused);
    QSignalSpy changed(connection.get(), &X11Connection::keyboardMapChanged);

    std::unique_ptr<X11Connection> other = X11Connection::open(display);
    ASSERT_TRUE(other);
    // Declared before the change, so its destructor empties the keycode even when a later ASSERT
    // ends the test.
    TemporaryKeysym restore{*other, *unused};
    const xcb_keysym_t omega[] = {XK_Greek_omega};
    // The map is changed by another client, so this connection can only learn of it from the
    // server's events.
    xcb_change_keyboard_mapping(other->xcb(), 1, *unused, 1, omega);
    ASSERT_TRUE(other->sync());

    const auto omegaOnUnused = [&] {
        const std::vector<xcb_keycode_t> keycodes = connection->keyboardMap().keycodes(XK_Greek_omega);
        return std::find(keycodes.begin(), keycodes.end(), *unused) != keycodes.end();
    };
    // This connection's map must come to show omega on the borrowed keycode.
    EXPECT_TRUE(processEventsUntil(omegaOnUnused));
    EXPECT_GE(changed.count(), 1);
}

// What the hot-key grab relies on: a refused request is reported to its caller, not to the process.
TEST_F(X11ConnectionTest, CheckedRequestReportsRefusal)
{
    std::unique_ptr<X11Connection> other = X11Connection::open(display);
    ASSERT_TRUE(other);
    const uint16_t modifiers = XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL;
    const xcb_keycode_t f12 = connection->keyboardMap().keycodes(XK_F12).front();

    // The first client takes the key grab, so the same grab from a second client must be refused.
    const X11Connection::Check first = connection->check(xcb_grab_key_checked(
        connection->xcb(), 0, connection->rootWindow(), modifiers, f12, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    EXPECT_TRUE(first.succeeded());
    const X11Connection::Check second = other->check(xcb_grab_key_checked(
        other->xcb(), 0, other->rootWindow(), modifiers, f12, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    // answered means a reply or error came back; the error is BadAccess because the grab is
    // already held.
    EXPECT_TRUE(second.answered);
    EXPECT_EQ(second.errorCode, XCB_ACCESS);
    EXPECT_FALSE(second.succeeded());

    // An unchecked failure is an event for the filters, and the connection carries on.
    std::vector<uint8_t> errors;
    QObject context;
    other->addEventFilter(&context, [&](const xcb_generic_event_t *event) {
        // X protocol errors arrive with response_type 0, which is how the filter tells them from
        // events.
        if (event->response_type == 0)
            errors.push_back(reinterpret_cast<const xcb_generic_error_t *>(event)->error_code);
        return false;
    });
    // The same grab sent unchecked: its error reaches the filters instead of a caller.
    xcb_grab_key(other->xcb(), 0, other->rootWindow(), modifiers, f12, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    EXPECT_TRUE(other->sync());
    EXPECT_THAT(errors, Contains(uint8_t(XCB_ACCESS)));
    EXPECT_TRUE(other->isAlive());
    // Releases the first client's grab so no grab stays behind on the shared display.
    xcb_ungrab_key(connection->xcb(), f12, connection->rootWindow(), modifiers);
    connection->flush();
}

TEST_F(X11ConnectionTest, FiltersSeeEventsUntilTheirContextEnds)
{
    const uint32_t propertyChanges[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    // Selecting property changes on the root window makes the probe's changes arrive as events.
    xcb_change_window_attributes(connection->xcb(), connection->rootWindow(), XCB_CW_EVENT_MASK, propertyChanges);
    const xcb_atom_t probe = connection->atom("VOXTREL_TEST_PROBE");

    int first = 0;
    int second = 0;
    auto context = std::make_unique<QObject>();
    const auto countProbe = [probe](int &count) {
        return [probe, &count](const xcb_generic_event_t *event) {
            // Masking with 0x7f drops the bit that marks events sent by another client, so those
            // count too.
            if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY
                || reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom != probe)
                return false;
            ++count;
            return true; // its own: later filters do not see it
        };
    };
    // Registered first, this filter sees the probe first and consumes it, so the second filter
    // sees nothing.
    connection->addEventFilter(context.get(), countProbe(first));
    QObject secondContext;
    connection->addEventFilter(&secondContext, countProbe(second));

    const auto touchProbe = [&] {
        const char value[] = "x";
        xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, connection->rootWindow(), probe,
                            XCB_ATOM_STRING, 8, 1, value);
        connection->flush();
    };
    touchProbe();
    EXPECT_TRUE(processEventsUntil([&] { return first == 1; }));
    EXPECT_EQ(second, 0);

    // Destroying the context removes its filter, so the next probe reaches the second filter.
    context.reset();
    touchProbe();
    EXPECT_TRUE(processEventsUntil([&] { return second == 1; }));
    EXPECT_EQ(first, 1);
    // Deletes the probe property so the shared display's root window is left as it was.
    xcb_delete_property(connection->xcb(), connection->rootWindow(), probe);
    connection->flush();

    // A filter for the connection's whole life, with the connection itself as its context.
    connection->addEventFilter(connection.get(), [](const xcb_generic_event_t *) { return false; });
    // Destroying the connection must also be safe when the filter's context is the connection
    // itself.
    connection.reset();
}

TEST(X11ConnectionOpen, NoServerFailsCleanly)
{
    struct Case
    {
        const char *what;
        QString display;
    };
    const Case cases[] = {
        {"a display where no server runs", u":4711"_s},
        {"a malformed display name", u"no-such-host:x"_s},
    };
    for (const Case &c : cases) {
        QString error;
        // Each case must fail with nullptr and an error message.
        EXPECT_EQ(X11Connection::open(c.display, &error), nullptr) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }

    // A session without X11 (Wayland only, or none) has no DISPLAY.
    const QByteArray saved = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    QString error;
    EXPECT_EQ(X11Connection::open({}, &error), nullptr);
    EXPECT_EQ(error, u"No X display is named (DISPLAY is unset or invalid)."_s);
    // qgetenv gives a null array when the variable was unset, so DISPLAY is restored only when it
    // was set.
    if (!saved.isNull())
        qputenv("DISPLAY", saved);
}

TEST(X11ConnectionLoss, ServerGoingAwayEndsNothingButTheConnection)
{
    PrivateXServer server;
    if (server.display().isEmpty())
        GTEST_SKIP() << "Xvfb did not start";
    std::unique_ptr<X11Connection> connection = X11Connection::open(server.display());
    ASSERT_TRUE(connection);
    // Trust is checked before the loss so that its change afterwards comes from the loss.
    platform::X11AccessibilityTrust trust(*connection);
    ASSERT_TRUE(trust.isTrusted());
    QSignalSpy lost(connection.get(), &X11Connection::connectionLost);

    server.kill();
    // The loss must be signalled exactly once.
    EXPECT_TRUE(processEventsUntil([&] { return lost.count() == 1; }));
    EXPECT_FALSE(connection->isAlive());
    EXPECT_FALSE(trust.isTrusted());

    // Every request after the loss answers "nothing" at once.
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(connection->atom("VOXTREL_NEVER_INTERNED"), XCB_ATOM_NONE);
    EXPECT_FALSE(connection->sync());
    EXPECT_FALSE(connection->check(xcb_map_window_checked(connection->xcb(), connection->rootWindow())).answered);
    // Fake input sent on the dead connection must neither block nor raise another loss.
    xcb_test_fake_input(connection->xcb(), XCB_KEY_PRESS, 55, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    connection->flush();
    EXPECT_LT(elapsed.elapsed(), X11Connection::replyTimeout.count());
    // Runs the queued events, which must not carry a second connectionLost.
    drainPostedEvents();
    EXPECT_EQ(lost.count(), 1);
}
