// The program as a screen reader sees it: the real binary on the test display, its windows read
// over the accessibility bus (AT-SPI) from this process, as Orca reads them, and worked through
// the actions a screen reader offers. The accessibility bus is at-spi2-core's own, started on a
// session bus of the test's own.
#include "AtSpiClient.h"
#include "PrivateBus.h"
#include "TestSupport.h"
#include "X11DisplayTest.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

using namespace Qt::StringLiterals;
using Node = AtSpiClient::Node;
using State = AtSpiClient::State;

namespace {

// The roles of the controls a user operates or reads; each must have a name.
const QStringList controlRoles{u"push button"_s, u"toggle button"_s, u"check box"_s, u"radio button"_s,
                               u"page tab"_s,    u"combo box"_s,     u"text"_s,      u"password text"_s,
                               u"list item"_s,   u"slider"_s,        u"progress bar"_s, u"panel"_s};

// One control as a screen reader reports it.
struct Control
{
    QString role;
    QString name;
    Node node;
};

class ScreenReaderTest : public X11DisplayTest
{
protected:
    void SetUp() override
    {
        X11DisplayTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(bus.address().isEmpty());
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        environment.insert(u"XDG_CACHE_HOME"_s, home.filePath(u"cache"_s));
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path()); // where the bus launcher puts its socket
        // The launcher would write the accessibility bus's address on the shared display's root
        // window; without a display the program asks for it on the session bus.
        QProcessEnvironment launcherEnvironment = environment;
        launcherEnvironment.remove(u"DISPLAY"_s);
        launcher.setProcessEnvironment(launcherEnvironment);
        launcher.setStandardOutputFile(QProcess::nullDevice());
        launcher.setStandardErrorFile(QProcess::nullDevice());
        launcher.start(u"/usr/libexec/at-spi-bus-launcher"_s, {u"--launch-immediately"_s});
        QDBusConnection session = bus.connect(u"screen-reader"_s);
        QString address;
        ASSERT_TRUE(processEventsUntil([&] { return !(address = AtSpiClient::busAddress(session)).isEmpty(); }, 15000))
            << "at-spi-bus-launcher did not start";
        client.emplace(address);
        ASSERT_TRUE(client->isConnected());

        environment.insert(u"DISPLAY"_s, display);
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        environment.remove(u"XDG_CURRENT_DESKTOP"_s);
        program.setProcessEnvironment(environment);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.setStandardErrorFile(home.filePath(u"voxtrel.log"_s));
        program.start(QStringLiteral(VOXTREL_BINARY), {});
        ASSERT_TRUE(processEventsUntil(
            [&] {
                application = findApplication();
                return application && !client->children(*application).isEmpty();
            },
            30000))
            << "the program did not appear on the accessibility bus";
    }

    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning)
            stopProcess(program);
        if (launcher.state() != QProcess::NotRunning)
            stopProcess(launcher);
    }

    std::optional<Node> findApplication() const
    {
        for (const Node &node : client->applications()) {
            if (client->name(node) == u"Voxtrel"_s)
                return node;
        }
        return std::nullopt;
    }

    // The controls of the program's windows now showing.
    QList<Control> controls() const
    {
        QList<Control> found;
        for (const Node &node : client->descendants(*application)) {
            const QString role = client->roleName(node);
            if (controlRoles.contains(role) && client->has(node, State::showing))
                found.append({role, client->name(node), node});
        }
        return found;
    }

    std::optional<Node> control(const QString &role, const QString &name) const
    {
        for (const Control &c : controls()) {
            if (c.role == role && c.name == name)
                return c.node;
        }
        return std::nullopt;
    }

    // The tree as text, for a failure's message.
    std::string tree() const
    {
        std::ostringstream out;
        for (const Control &c : controls())
            out << c.role.toStdString() << " '" << c.name.toStdString() << "' "
                << client->actions(c.node).join(u',').toStdString() << "\n";
        return out.str();
    }

    // Waits for a control to show, as a screen reader hears it appear.
    std::optional<Node> waitFor(const QString &role, const QString &name)
    {
        std::optional<Node> found;
        processEventsUntil([&] { return (found = control(role, name)).has_value(); }, 10000);
        return found;
    }

    bool waitForState(const Node &node, State state, bool set)
    {
        return processEventsUntil([&] { return client->has(node, state) == set; }, 10000);
    }

    // Whether the settings file says `line`, such as "useSubscription=true".
    bool settingsSay(const QString &line) const
    {
        QDirIterator files(home.filePath(u"config"_s), {u"*.conf"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).split(u'\n').contains(line))
                return true;
        }
        return false;
    }

    PrivateBus bus;
    QTemporaryDir home;
    QTemporaryDir runtime;
    QProcess launcher;
    QProcess program;
    std::optional<AtSpiClient> client;
    std::optional<Node> application;
};
}

TEST_F(ScreenReaderTest, ReadsAndWorksEveryControl)
{
    // The main window, at rest.
    const std::optional<Node> settingsButton = waitFor(u"push button"_s, u"Settings"_s);
    ASSERT_TRUE(settingsButton) << tree();
    const std::optional<Node> record = control(u"push button"_s, u"Start recording"_s);
    ASSERT_TRUE(record) << tree();
    EXPECT_TRUE(client->has(*record, State::enabled));
    for (const Control &c : controls())
        EXPECT_FALSE(c.name.isEmpty()) << "a " << c.role.toStdString() << " without a name\n" << tree();

    // The settings sheet, opened as a screen-reader user opens it.
    if (!control(u"page tab"_s, u"Dictation"_s))
        ASSERT_TRUE(client->doAction(*settingsButton, u"Press"_s)) << client->actions(*settingsButton).join(u',').toStdString();
    const std::optional<Node> dictationTab = waitFor(u"page tab"_s, u"Dictation"_s);
    const std::optional<Node> accountTab = waitFor(u"page tab"_s, u"Account"_s);
    ASSERT_TRUE(dictationTab && accountTab) << tree();
    EXPECT_TRUE(control(u"push button"_s, u"Close settings"_s)) << tree();
    ASSERT_TRUE(client->doAction(*dictationTab, u"Press"_s));
    EXPECT_TRUE(waitForState(*dictationTab, State::selected, true));
    EXPECT_FALSE(client->has(*accountTab, State::selected));
    const std::optional<Node> autoPaste = control(u"check box"_s, u"Also paste into the active text field"_s);
    ASSERT_TRUE(autoPaste) << tree();
    // The switch flips, and back, through its toggle action.
    const bool autoPasteOn = client->has(*autoPaste, State::checked);
    ASSERT_TRUE(client->doAction(*autoPaste, u"Toggle"_s)) << client->actions(*autoPaste).join(u',').toStdString();
    EXPECT_TRUE(waitForState(*autoPaste, State::checked, !autoPasteOn));
    ASSERT_TRUE(client->doAction(*autoPaste, u"Toggle"_s));
    EXPECT_TRUE(waitForState(*autoPaste, State::checked, autoPasteOn));
    EXPECT_TRUE(control(u"text"_s, u"Names and specialist terms"_s)) << tree();
    for (const Control &c : controls())
        EXPECT_FALSE(c.name.isEmpty()) << "a " << c.role.toStdString() << " without a name\n" << tree();

    // The shortcut, chosen from its list; the main window then names it.
    std::optional<Node> picker;
    for (const Control &c : controls()) {
        if (c.role == u"combo box"_s && c.name == u"Shortcut"_s)
            picker = c.node;
    }
    ASSERT_TRUE(picker) << tree();
    std::optional<Node> leftSuper = client->find(*picker, [&](const Node &node) {
        return client->roleName(node) == u"list item"_s && client->name(node) == u"Left Super"_s;
    });
    ASSERT_TRUE(leftSuper) << tree();
    EXPECT_FALSE(client->has(*leftSuper, State::selected));
    ASSERT_TRUE(client->doAction(*leftSuper, u"Press"_s)) << client->actions(*leftSuper).join(u',').toStdString();
    EXPECT_TRUE(waitForState(*leftSuper, State::selected, true));
    EXPECT_TRUE(application && client->find(*application, [&](const Node &node) {
        return client->roleName(node) == u"label"_s && client->name(node) == u"Left Super"_s;
    })) << "the main window does not name the new shortcut";

    // The Account tab and its provider picker: two choices, one checked.
    ASSERT_TRUE(client->doAction(*accountTab, u"Press"_s));
    EXPECT_TRUE(waitForState(*accountTab, State::selected, true));
    const std::optional<Node> ownKey = waitFor(u"radio button"_s, u"Bring your own key"_s);
    const std::optional<Node> subscription = control(u"radio button"_s, u"Subscription"_s);
    ASSERT_TRUE(ownKey && subscription) << tree();
    const std::optional<Node> provider = control(u"panel"_s, u"Transcription provider"_s);
    ASSERT_TRUE(provider) << tree();
    EXPECT_EQ(client->children(*provider), QList<Node>({*ownKey, *subscription}));
    EXPECT_TRUE(client->has(*ownKey, State::checked));
    EXPECT_FALSE(client->has(*subscription, State::checked));
    EXPECT_TRUE(control(u"text"_s, u"API key"_s)) << tree();
    for (const Control &c : controls())
        EXPECT_FALSE(c.name.isEmpty()) << "a " << c.role.toStdString() << " without a name\n" << tree();

    ASSERT_TRUE(client->doAction(*subscription, u"Press"_s)) << client->actions(*subscription).join(u',').toStdString();
    EXPECT_TRUE(waitForState(*subscription, State::checked, true));
    EXPECT_FALSE(client->has(*ownKey, State::checked));
    EXPECT_TRUE(processEventsUntil([&] { return settingsSay(u"useSubscription=true"_s); }));
}
