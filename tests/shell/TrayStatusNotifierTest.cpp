#include "shell/ShellActions.h"
#include "shell/TrayItem.h"

#include "QtTrayIcon.h"

#include "PrivateBus.h"
#include "StandInStatusNotifierWatcher.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMenu>

#include <gtest/gtest.h>

#include <optional>

// The real tray item, read back over a private session bus the way a desktop's panel reads it:
// the StatusNotifierItem's properties and its menu through com.canonical.dbusmenu. Runs on the
// test display of the X11 test service; a stand-in watcher plays the panel.

using namespace Qt::StringLiterals;

namespace {
PrivateBus *sessionBus = nullptr;

QVariant callOnItem(const QString &service, const QString &path, const QString &interface, const QString &method,
                    const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // The item answers on this thread, so the call must not block it.
    QDBusPendingCallWatcher watcher(sessionBus->connect(u"panel"_s).asyncCall(call));
    if (!processEventsUntil([&] { return watcher.isFinished(); }) || watcher.isError()) {
        qWarning() << "call failed" << service << path << method << arguments << watcher.error();
        return {};
    }
    return watcher.reply().arguments().value(0);
}

struct Pixmap
{
    int width = 0;
    int height = 0;
    QByteArray argb; // network byte order
};

QList<Pixmap> pixmaps(const QDBusArgument &argument)
{
    QList<Pixmap> result;
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.argb;
        argument.endStructure();
        result.append(pixmap);
    }
    argument.endArray();
    return result;
}

// The colour of the first opaque pixel of the largest pixmap.
QColor drawnColour(const QList<Pixmap> &icons)
{
    const Pixmap *largest = nullptr;
    for (const Pixmap &pixmap : icons) {
        if (!largest || pixmap.width > largest->width)
            largest = &pixmap;
    }
    if (!largest)
        return {};
    for (qsizetype i = 0; i + 3 < largest->argb.size(); i += 4) {
        const auto byte = [&](int k) { return quint8(largest->argb[i + k]); };
        if (byte(0) == 255)
            return QColor(byte(1), byte(2), byte(3));
    }
    return {};
}

struct MenuItem
{
    QString label;
    QString type;
    bool enabled = true;
    QVariant shortcut;
};

MenuItem menuItem(const QDBusArgument &argument, QList<MenuItem> *children)
{
    MenuItem item;
    int id = 0;
    QVariantMap properties;
    QVariantList nested;
    argument.beginStructure();
    argument >> id >> properties >> nested;
    argument.endStructure();
    item.label = properties.value(u"label"_s).toString();
    item.type = properties.value(u"type"_s).toString();
    item.enabled = properties.value(u"enabled"_s, true).toBool();
    item.shortcut = properties.value(u"shortcut"_s);
    if (children) {
        for (const QVariant &child : nested)
            children->append(menuItem(child.value<QDBusArgument>(), nullptr));
    }
    return item;
}

class TrayStatusNotifierTest : public ::testing::Test
{
protected:
    static inline std::unique_ptr<StandInStatusNotifierWatcher> watcher;
    static constexpr QRgb label = qRgb(0x20, 0x40, 0x60);

    platform::QtTrayIcon icon;
    ShellActions actions;
    std::unique_ptr<QMenu> menu = actions.makeTrayMenu();
    std::optional<TrayItem> tray;
    StandInStatusNotifierWatcher::Item item;

    static void SetUpTestSuite()
    {
        // Before the first tray icon: Qt looks for a watcher once, when it makes one.
        watcher = std::make_unique<StandInStatusNotifierWatcher>(sessionBus->address());
    }
    static void TearDownTestSuite() { watcher.reset(); }

    void SetUp() override
    {
        if (qgetenv("QT_QPA_PLATFORM") != "xcb")
            GTEST_SKIP() << "needs the test display (VOXTREL_TEST_DISPLAY)";
        ASSERT_TRUE(watcher->isRunning());
        const qsizetype before = watcher->items().size();
        actions.showShortcut(u"Right ⌘"_s);
        tray.emplace(icon, *menu, actions.statusLine(), QColor(label), DictationIndicator::hidden);
        ASSERT_TRUE(processEventsUntil([&] { return watcher->items().size() > before; }))
            << "the item registers with the watcher";
        item = watcher->items().constLast();
    }

    QVariant property(const QString &name)
    {
        const QVariant value = callOnItem(item.service, item.path, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                          {u"org.kde.StatusNotifierItem"_s, name});
        return value.value<QDBusVariant>().variant();
    }

    QString toolTipTitle()
    {
        const QDBusArgument toolTip = property(u"ToolTip"_s).value<QDBusArgument>();
        QString iconName, title, description;
        toolTip.beginStructure();
        toolTip >> iconName;
        pixmaps(toolTip);
        toolTip >> title >> description;
        toolTip.endStructure();
        return title;
    }

    QList<MenuItem> menuItems()
    {
        const QString menuPath = property(u"Menu"_s).value<QDBusObjectPath>().path();
        QDBusMessage call = QDBusMessage::createMethodCall(item.service, menuPath, u"com.canonical.dbusmenu"_s,
                                                          u"GetLayout"_s);
        call.setArguments({0, -1, QStringList()});
        QDBusPendingCallWatcher reply(sessionBus->connect(u"panel"_s).asyncCall(call));
        if (!processEventsUntil([&] { return reply.isFinished(); }) || reply.isError())
            return {};
        QList<MenuItem> items;
        menuItem(reply.reply().arguments().value(1).value<QDBusArgument>(), &items);
        return items;
    }
};
}

TEST_F(TrayStatusNotifierTest, TheItemShowsTheProgramAtRestWithItsMenu)
{
    EXPECT_EQ(property(u"Status"_s).toString(), u"Active"_s);
    EXPECT_EQ(property(u"Title"_s).toString(), u"Voxtrel"_s);
    EXPECT_EQ(toolTipTitle(), u"Voxtrel · Ready"_s);
    EXPECT_EQ(drawnColour(pixmaps(property(u"IconPixmap"_s).value<QDBusArgument>())), QColor(label));

    const QList<MenuItem> items = menuItems();
    ASSERT_EQ(items.size(), 7);
    const QStringList labels = {u"Voxtrel · Ready"_s, {}, u"Open Voxtrel"_s, u"Start / stop recording   Right ⌘"_s,
                                u"Copy last transcript"_s, {}, u"Quit Voxtrel"_s};
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        const bool separator = labels[i].isEmpty();
        EXPECT_EQ(items[i].type, separator ? u"separator"_s : QString());
        if (!separator) {
            EXPECT_EQ(items[i].label, labels[i]);
        }
        EXPECT_EQ(items[i].enabled, i != 0) << "only the status line is disabled";
    }
    EXPECT_TRUE(items[6].shortcut.isValid()) << "Quit shows its Ctrl+Q";
}

TEST_F(TrayStatusNotifierTest, EveryIndicatorValueReachesThePanel)
{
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
        {DictationIndicator::delivered, u"Voxtrel · Done · text delivered\nAlso on your clipboard · ⌘V"_s, QColor(label)},
        {DictationIndicator::copied, u"Voxtrel · Done · text copied\nPress ⌘V to paste into a text field"_s, QColor(label)},
        {DictationIndicator::failed, u"Voxtrel · Recording interrupted\nOpen Voxtrel for details and retry"_s,
         QColor(0xFF, 0x95, 0x00)},
        {DictationIndicator::cancelled, u"Voxtrel · Recording cancelled\nPress your shortcut for a new recording"_s,
         QColor(label)},
        {DictationIndicator::empty, u"Voxtrel · No speech detected\nCheck your microphone"_s, QColor(0xFF, 0x95, 0x00)},
        {DictationIndicator::preview, u"Voxtrel · Menu bar status · preview\nPreview · microphone stays off"_s,
         QColor(label)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toolTip.toStdString());
        tray->render(c.indicator);
        EXPECT_EQ(toolTipTitle(), c.toolTip);
        EXPECT_EQ(drawnColour(pixmaps(property(u"IconPixmap"_s).value<QDBusArgument>())), c.colour);
        const QList<MenuItem> items = menuItems();
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items[0].label, c.toolTip.section(u'\n', 0, 0)) << "the status line";
        EXPECT_FALSE(items[0].enabled);
    }
}

// The session bus must be the private one before the application object makes any connection.
int main(int argc, char **argv)
{
    PrivateBus bus;
    sessionBus = &bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    chooseTestDisplay();
    // The generic desktop: some desktops' own Qt integration hands the tray icon over as a file.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("KDE_FULL_SESSION");
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName(u"Voxtrel"_s);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
