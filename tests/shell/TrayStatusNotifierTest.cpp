/*
 * Builds the tray item on the Qt tray icon over a private session bus and reads it back the way a
 * panel would. It checks the item's properties, icon colour, tool tip and menu at rest, that
 * activating it triggers the Open action, and that each indicator value reaches the panel. main
 * creates the bus and points the session bus environment at it before QApplication exists.
 * SetUpTestSuite starts one watcher for the whole suite, and each test's SetUp builds a new tray
 * item, waits for it to register and attaches a panel to the newest registration.
 */
#include "shell/ShellActions.h"
#include "shell/TrayItem.h"

#include "QtTrayIcon.h"

#include "PrivateBus.h"
#include "StandInStatusNotifierWatcher.h"
#include "StatusNotifierPanel.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <optional>

// The real tray item, read back over a private session bus the way a desktop's panel reads it:
// the StatusNotifierItem's properties and its menu through com.canonical.dbusmenu. Runs on the
// test display of the X11 test service; a stand-in watcher plays the panel.

using namespace Qt::StringLiterals;

namespace {
// Set in main before any test runs, and valid until main returns because the bus outlives the
// application's scope.
PrivateBus *sessionBus = nullptr;

// The colour of the first opaque pixel of the largest pixmap.
QColor drawnColour(const QList<StatusNotifierPanel::Pixmap> &icons)
{
    // Picks the widest pixmap, keeping the first among equal widths, so the colour comes from the
    // most detailed rendering.
    const StatusNotifierPanel::Pixmap *largest = nullptr;
    for (const StatusNotifierPanel::Pixmap &pixmap : icons) {
        if (!largest || pixmap.width > largest->width)
            largest = &pixmap;
    }
    if (!largest)
        return {};
    // Each pixel is four bytes with alpha first, then red, green and blue; the i + 3 bound stops
    // before a trailing partial pixel. For an 8-byte array, i takes only 0 and 4.
    for (qsizetype i = 0; i + 3 < largest->argb.size(); i += 4) {
        const auto byte = [&](int k) { return quint8(largest->argb[i + k]); };
        // Only fully opaque pixels count; an icon with none yields an invalid colour, so the
        // comparison fails.
        if (byte(0) == 255)
            return QColor(byte(1), byte(2), byte(3));
    }
    return {};
}

class TrayStatusNotifierTest : public ::testing::Test
{
protected:
    // One watcher serves every test in the suite, so registrations from earlier tests stay in its
    // list.
    static inline std::unique_ptr<StandInStatusNotifierWatcher> watcher;
    // The label tint's colour, passed to each tray item and expected back from the panel's
    // pixmaps.
    static constexpr QRgb label = qRgb(0x20, 0x40, 0x60);

    // Members are destroyed in reverse order, so panel and tray go before the menu, actions and
    // icon they refer to; menu is built from actions, which is declared before it.
    platform::QtTrayIcon icon;
    ShellActions actions;
    std::unique_ptr<QMenu> menu = actions.makeTrayMenu();
    std::optional<TrayItem> tray;
    std::optional<StatusNotifierPanel> panel;

    static void SetUpTestSuite()
    {
        // Before the first tray icon: Qt looks for a watcher once, when it makes one.
        watcher = std::make_unique<StandInStatusNotifierWatcher>(sessionBus->address());
    }
    static void TearDownTestSuite() { watcher.reset(); }

    void SetUp() override
    {
        // Every test is skipped unless Qt runs on its xcb platform plugin.
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "needs the test display (VOXTREL_TEST_DISPLAY)";
        ASSERT_TRUE(watcher->isRunning());
        // The watcher keeps earlier tests' items, so registration is detected by the count growing
        // past this value, not by the list being nonempty.
        const qsizetype before = watcher->items().size();
        // Set before the tray item is built, so the start/stop entry carries the shortcut text the
        // menu check expects.
        actions.showShortcut(u"Right Super"_s);
        tray.emplace(icon, *menu, actions.statusLine(), actions.open(), QColor(label), DictationIndicator::hidden);
        ASSERT_TRUE(processEventsUntil([&] { return watcher->items().size() > before; }))
            << "the item registers with the watcher";
        // The newest registration is this test's item.
        const StandInStatusNotifierWatcher::Item item = watcher->items().constLast();
        // A separate named connection on the private bus, so the panel reads the item as another
        // client would.
        panel.emplace(sessionBus->connect(u"panel"_s), item.service, item.path);
    }
};
}

TEST_F(TrayStatusNotifierTest, TheItemShowsTheProgramAtRestWithItsMenu)
{
    EXPECT_EQ(panel->property(u"Status"_s).toString(), u"Active"_s);
    EXPECT_EQ(panel->property(u"Title"_s).toString(), u"Voxtrel"_s);
    EXPECT_EQ(panel->toolTipTitle(), u"Voxtrel · Ready"_s);
    EXPECT_EQ(drawnColour(panel->iconPixmaps()), QColor(label));

    const QList<StatusNotifierPanel::MenuItem> items = panel->menuItems();
    // Status line, separator, open, start/stop with its shortcut, copy, separator, quit.
    ASSERT_EQ(items.size(), 7);
    const QStringList labels = {u"Voxtrel · Ready"_s, {}, u"Open Voxtrel"_s, u"Start / stop recording   Right Super"_s,
                                u"Copy last transcript"_s, {}, u"Quit Voxtrel"_s};
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        // An empty expected label marks a separator, whose type must be "separator"; other entries
        // must have an empty type.
        const bool separator = labels[i].isEmpty();
        EXPECT_EQ(items[i].type, separator ? u"separator"_s : QString());
        if (!separator) {
            EXPECT_EQ(items[i].label, labels[i]);
        }
        EXPECT_EQ(items[i].enabled, i != 0) << "only the status line is disabled";
    }
    EXPECT_TRUE(items[6].shortcut.isValid()) << "Quit shows its Ctrl+Q";
}

TEST_F(TrayStatusNotifierTest, AClickOnTheItemOpensTheWindowAndNotTheMenu)
{
    int opened = 0;
    QObject::connect(&actions.open(), &QAction::triggered, [&opened] { ++opened; });
    // activate reports whether the call reached the item; the triggered count must then reach
    // exactly one while events run.
    ASSERT_TRUE(panel->activate());
    EXPECT_TRUE(processEventsUntil([&] { return opened == 1; }));
    // Activation must run the Open action without showing the tray menu.
    EXPECT_FALSE(menu->isVisible());
}

TEST_F(TrayStatusNotifierTest, EveryIndicatorValueReachesThePanel)
{
    // The same tool tips and colours as the appearance table, but read back over the bus instead
    // of from a fake icon.
    struct Case
    {
        DictationIndicator indicator;
        QString toolTip;
        QColor colour;
    };
    const Case cases[] = {
        {DictationIndicator::hidden, u"Voxtrel · Ready"_s, QColor(label)},
        {DictationIndicator::connecting, u"Voxtrel · Connecting…\nGetting ready for your voice"_s, QColor(label)},
        {DictationIndicator::recording, u"Voxtrel · Listening\nPress your shortcut to stop"_s, QColor(0xFF, 0x3B, 0x30)},
        {DictationIndicator::transcribing, u"Voxtrel · Transcribing…\nFinishing your last words"_s, QColor(label)},
        {DictationIndicator::delivering, u"Voxtrel · Pasting your text…\nInto your selected text field"_s, QColor(label)},
        {DictationIndicator::delivered, u"Voxtrel · Done · text delivered\nAlso on your clipboard · Ctrl+V"_s, QColor(label)},
        {DictationIndicator::copied, u"Voxtrel · Done · text copied\nPress Ctrl+V to paste into a text field"_s, QColor(label)},
        {DictationIndicator::failed, u"Voxtrel · Recording interrupted\nOpen Voxtrel for details and retry"_s,
         QColor(0xFF, 0x95, 0x00)},
        {DictationIndicator::cancelled, u"Voxtrel · Recording cancelled\nPress your shortcut for a new recording"_s,
         QColor(label)},
        {DictationIndicator::empty, u"Voxtrel · No speech detected\nCheck your microphone"_s, QColor(0xFF, 0x95, 0x00)},
        {DictationIndicator::preview, u"Voxtrel · Tray status · preview\nPreview · microphone stays off"_s,
         QColor(label)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toolTip.toStdString());
        tray->render(c.indicator);
        EXPECT_EQ(panel->toolTipTitle(), c.toolTip);
        EXPECT_EQ(drawnColour(panel->iconPixmaps()), c.colour);
        const QList<StatusNotifierPanel::MenuItem> items = panel->menuItems();
        ASSERT_FALSE(items.isEmpty());
        // The menu's first entry shows the tool tip's first line (the text before the first
        // newline) and stays disabled.
        EXPECT_EQ(items[0].label, c.toolTip.section(u'\n', 0, 0)) << "the status line";
        EXPECT_FALSE(items[0].enabled);
    }
}

// The session bus must be the private one before the application object makes any connection.
int main(int argc, char **argv)
{
    // Declared outside the application's scope, so the bus is torn down only after QApplication is
    // gone.
    PrivateBus bus;
    sessionBus = &bus;
    // Every later session bus connection, Qt's included, goes to the private bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    chooseTestDisplay();
    // The generic desktop: some desktops' own Qt integration hands the tray icon over as a file.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    int result = 0;
    {
        // Scoped so the application, with the tray icons and connections it holds, ends before the
        // bus does; result carries the outcome out of the scope.
        QApplication app(argc, argv);
        QApplication::setApplicationName(u"Voxtrel"_s);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
