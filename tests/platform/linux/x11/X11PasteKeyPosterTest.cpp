#include "ScopedKeyboardLayout.h"
#include "TestSupport.h"
#include "X11DisplayTest.h"
#include "X11PasteChord.h"
#include "X11PasteKeyPoster.h"

#include <X11/keysym.h>

using namespace Qt::StringLiterals;
using platform::X11PasteChord;

TEST(X11PasteChord, TerminalsGetTheirOwnChord)
{
    struct Case
    {
        QByteArray windowClass;
        X11PasteChord chord;
    };
    const Case cases[] = {
        {"XTerm", X11PasteChord::shiftInsertFromPrimary},
        {"UXTerm", X11PasteChord::shiftInsertFromPrimary},
        {"URxvt", X11PasteChord::shiftInsertFromPrimary},
        {"Gnome-terminal", X11PasteChord::controlShiftV},
        {"konsole", X11PasteChord::controlShiftV},
        {"Xfce4-terminal", X11PasteChord::controlShiftV},
        {"kitty", X11PasteChord::controlShiftV},
        {"Alacritty", X11PasteChord::controlShiftV},
        {"kate", X11PasteChord::controlV},
        {"firefox", X11PasteChord::controlV},
        {"xtermish", X11PasteChord::controlV}, // whole names only
        {"", X11PasteChord::controlV},         // no WM_CLASS, or nothing in front
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::pasteChordForWindowClass(c.windowClass), c.chord) << c.windowClass.constData();
}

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
