#include "ScopedKeyboardLayout.h"
#include "TerminalTargetProcess.h"
#include "TestSupport.h"
#include "X11DisplayTest.h"
#include "X11PasteKeyPoster.h"

#include <X11/keysym.h>

using namespace Qt::StringLiterals;

using X11PasteKeyPosterTest = X11DisplayTest;

// A layout without "v" anywhere: the chord borrows an unused keycode, which is empty again soon
// after (the paste itself into a real program is in X11DeliveryTest).
TEST_F(X11PasteKeyPosterTest, BorrowsAKeyForVAndHandsItBack)
{
    ScopedKeyboardLayout greek(display, u"gr"_s);
    ASSERT_TRUE(greek.isSet());
    ASSERT_TRUE(processEventsUntil([&] { return connection->sync(), connection->keyboardMap().keycodes(XK_v).empty(); }));

    {
        platform::X11PasteKeyPoster poster(*connection, [] { return false; });
        EXPECT_TRUE(poster.postPaste());
        connection->sync();
        ASSERT_EQ(connection->keyboardMap().keycodes(XK_v).size(), 1u);
        EXPECT_TRUE(processEventsUntil([&] { return connection->keyboardMap().keycodes(XK_v).empty(); }, 3000));

        EXPECT_TRUE(poster.postPaste());
        connection->sync();
        EXPECT_EQ(connection->keyboardMap().keycodes(XK_v).size(), 1u);
    }
    // Handed back at once when the poster ends.
    EXPECT_TRUE(processEventsUntil([&] { return connection->sync(), connection->keyboardMap().keycodes(XK_v).empty(); }));
}

// xterm pastes the primary selection; when it cannot be filled, the keys would paste an old
// selection, so none are posted and the caller hears so.
TEST_F(X11PasteKeyPosterTest, PostsNothingToXtermWithoutThePrimarySelection)
{
    TerminalTargetProcess xterm(display, *connection);
    ASSERT_TRUE(xterm.started());
    ASSERT_TRUE(waitUntilActive(xterm.windowId()));
    int fills = 0;
    platform::X11PasteKeyPoster refused(*connection, [&] { return ++fills, false; });
    EXPECT_FALSE(refused.postPaste());
    EXPECT_EQ(fills, 1);

    platform::X11PasteKeyPoster filled(*connection, [&] { return ++fills, true; });
    EXPECT_TRUE(filled.postPaste());
    EXPECT_EQ(fills, 2);
}
