/*
 * Tests how the program asks the X11 window manager to bring its window forward after a launch. A
 * pure test first checks that the launch time is read from the end of a startup id. The fixture
 * then opens two connections to the test display: one for the program, and one that records every
 * client message sent to the root window. It also shows a real window. Each test activates that
 * window through the program's connection and checks what the watcher recorded: the
 * _NET_ACTIVE_WINDOW request and the startup-notification text rebuilt from its pieces.
 */
#include "X11Connection.h"
#include "X11WindowActivation.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstring>

// The program's window brought forward on the test display of scripts/services/x11.sh, with a
// second client watching the root window the way the window manager and the desktop's launch
// feedback do.

using namespace Qt::StringLiterals;
using platform::X11Connection;
using platform::X11WindowActivation;

// The time must be a decimal number after _TIME that fits the 32-bit xcb_timestamp_t and is not
// zero. 4294967295 is the largest value accepted and 4294967296 overflows. Trailing characters, a
// missing _TIME or an empty id give no time at all.
TEST(X11WindowActivationTime, IsTheLaunchTimeAtTheEndOfTheStartupId)
{
    const struct
    {
        QString id;
        std::optional<xcb_timestamp_t> time;
    } cases[] = {
        {u"launcher-1234-host-voxtrel-0_TIME98765"_s, 98765},
        {u"voxtrel_TIME4294967295"_s, 4294967295u},
        {u"voxtrel_TIME4294967296"_s, std::nullopt},
        {u"voxtrel_TIME0"_s, std::nullopt},
        {u"voxtrel_TIME12x"_s, std::nullopt},
        {u"a-wayland-token"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const auto &c : cases) {
        // All cases share one EXPECT, so the trace names the id that failed.
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_EQ(X11WindowActivation::launchTime(c.id), c.time);
    }
}

namespace {
class X11WindowActivationTest : public ::testing::Test
{
protected:
    std::unique_ptr<X11Connection> program;
    std::unique_ptr<X11Connection> watcher;
    QObject watching; // the watcher's filter lives as long as this
    QWindow window;
    // Every client message the watcher has seen since SetUp, in arrival order; the helpers below
    // read only this list.
    QList<xcb_client_message_event_t> messages;

    void SetUp() override
    {
        // Other platforms have no X11 window to activate, so the tests are skipped rather than
        // failed.
        if (QGuiApplication::platformName() != u"xcb"_s)
            GTEST_SKIP() << "needs the test display (VOXTREL_TEST_DISPLAY)";
        const QString display = qEnvironmentVariable("VOXTREL_TEST_DISPLAY");
        program = X11Connection::open(display);
        // This is a separate connection, so the program's requests reach it as they would reach
        // another client such as the window manager.
        watcher = X11Connection::open(display);
        ASSERT_TRUE(program && watcher);

        // Client messages sent to the root window are delivered to clients that select
        // substructure events there, which is how the watcher receives them.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        ASSERT_TRUE(watcher->check(xcb_change_window_attributes_checked(watcher->xcb(), watcher->rootWindow(),
                                                                          XCB_CW_EVENT_MASK, &mask))
                        .succeeded());
        watcher->addEventFilter(&watching, [this](const xcb_generic_event_t *event) {
            // The top bit of response_type marks events delivered through SendEvent, as these
            // client messages are, so it is masked off before comparing.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
                messages.append(*reinterpret_cast<const xcb_client_message_event_t *>(event));
            return false;
        });

        window.resize(200, 120);
        window.show();
        // Activation needs a mapped window, so setup waits until Qt reports the window exposed.
        ASSERT_TRUE(processEventsUntil([&] { return window.isExposed(); }));
    }

    QList<xcb_client_message_event_t> messagesOfType(const char *name) const
    {
        QList<xcb_client_message_event_t> found;
        for (const xcb_client_message_event_t &message : messages) {
            if (message.type == watcher->atom(name))
                found.append(message);
        }
        return found;
    }

    // The startup-notification message as the desktop reassembles it from its pieces.
    QByteArray launchFeedbackMessage() const
    {
        QByteArray text;
        for (const xcb_client_message_event_t &message : messages) {
            // A BEGIN message starts a new text and discards any earlier one, so only the last
            // message is returned.
            if (message.type == watcher->atom("_NET_STARTUP_INFO_BEGIN"))
                text.clear();
            else if (message.type != watcher->atom("_NET_STARTUP_INFO"))
                continue;
            // Each piece carries 20 bytes, and the text ends at the first NUL byte, where the last
            // piece is padded.
            text.append(reinterpret_cast<const char *>(message.data.data8), 20);
        }
        return text.left(text.indexOf('\0'));
    }
};
}

TEST_F(X11WindowActivationTest, AStartupIdBringsTheWindowForwardAtTheLaunchTimeAndEndsTheFeedback)
{
    X11WindowActivation activation(*program);
    // The slash, space and quotes test the quoting in the expected remove message. The _TIME4242
    // ending supplies the time 4242 carried in the request.
    const QString startupId = u"launcher/voxtrel \"second\"_TIME4242"_s;
    activation.activate(window, startupId);

    const auto activations = [&] { return messagesOfType("_NET_ACTIVE_WINDOW"); };
    ASSERT_TRUE(processEventsUntil([&] {
        // Waiting for the trailing quote makes sure every piece of the feedback text has arrived
        // before it is compared.
        return !activations().isEmpty() && launchFeedbackMessage().endsWith('"');
    })) << launchFeedbackMessage().toStdString();

    const xcb_client_message_event_t request = activations().constFirst();
    EXPECT_EQ(request.window, xcb_window_t(window.winId()));
    EXPECT_EQ(request.data.data32[0], 1u) << "asked for by an application";
    EXPECT_EQ(request.data.data32[1], 4242u) << "at the time of the user's launch";
    EXPECT_EQ(launchFeedbackMessage(), R"(remove: ID="launcher/voxtrel \"second\"_TIME4242")");
}

TEST_F(X11WindowActivationTest, WithoutAStartupIdNoLaunchFeedbackIsTouched)
{
    X11WindowActivation activation(*program);
    activation.activate(window, {});
    activation.activate(window, u"a-wayland-token"_s);
    // Absence can only be shown after some time, so events are pumped for 300 ms with a predicate
    // that never holds.
    processEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(messagesOfType("_NET_STARTUP_INFO_BEGIN").isEmpty());
}
