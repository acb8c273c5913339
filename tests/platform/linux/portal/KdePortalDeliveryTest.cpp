// The paste through KDE Plasma's own RemoteDesktop portal on the headless KWin of
// scripts/services/kde-portal.sh, into a native Wayland line edit (the paste-target program). The
// clipboard is set and read with wl-copy and wl-paste, which use KWin's data control.
#include "KeyboardControlRecord.h"
#include "PortalKeyboardTrust.h"
#include "PortalPasteKeyPoster.h"
#include "RemoteDesktopSession.h"

#include "PasteTargetProcess.h"
#include "SystemClock.h"
#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using platform::portal::RemoteDesktopSession;

namespace {
const QString kwinDisplay = u"wayland-kde"_s;

class KdePortalDeliveryTest : public testing::Test
{
protected:
    QString runtime = qEnvironmentVariable("VOXTREL_TEST_KDE_RUNTIME");
    QTemporaryDir state;
    SystemClock clock;
    QProcess copier;

    void SetUp() override
    {
        if (qEnvironmentVariable("VOXTREL_TEST_KDE_BUS").isEmpty() || runtime.isEmpty())
            GTEST_SKIP() << "VOXTREL_TEST_KDE_BUS is unset: run through scripts/test.sh -R KdePortal";
    }
    void TearDown() override
    {
        copier.kill();
        copier.waitForFinished();
    }

    QProcessEnvironment waylandEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"WAYLAND_DISPLAY"_s, kwinDisplay);
        environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
        return environment;
    }

    // Owns the selection through data control for as long as the test runs.
    bool copy(const QString &text)
    {
        copier.setProcessEnvironment(waylandEnvironment());
        copier.start(u"wl-copy"_s, {u"--foreground"_s, text});
        return copier.waitForStarted() && processEventsUntil([&] { return clipboard() == text; });
    }

    QString clipboard() const
    {
        QProcess paste;
        paste.setProcessEnvironment(waylandEnvironment());
        paste.start(u"wl-paste"_s, {u"--no-newline"_s});
        paste.waitForFinished(5000);
        return QString::fromUtf8(paste.readAllStandardOutput());
    }
};
}

TEST_F(KdePortalDeliveryTest, KeyboardControlPastesIntoTheFocusedWaylandLineEdit)
{
    PasteTargetProcess target(kwinDisplay, {.title = u"Target"_s, .waylandRuntime = runtime});
    ASSERT_TRUE(target.started()) << "the line edit never got the keyboard focus";

    RemoteDesktopSession session(QDBusConnection::connectToBus(qEnvironmentVariable("VOXTREL_TEST_KDE_BUS"),
                                                               u"voxtrel"_s),
                                 clock, u"app.voxtrel.Test"_s,
                                 platform::portal::KeyboardControlRecord(state.filePath(u"keyboard-control"_s)));
    platform::portal::PortalKeyboardTrust trust(session);
    platform::portal::PortalPasteKeyPoster poster(session);
    session.resume();
    ASSERT_TRUE(processEventsUntil([&] { return session.state() == RemoteDesktopSession::State::idle; }, 15000))
        << int(session.state());
    EXPECT_TRUE(trust.isUserGranted());
    EXPECT_FALSE(trust.isTrusted());

    // KWin starts a keyboard session for a program outside a sandbox at once, without a dialog.
    trust.requestUserGrant();
    ASSERT_TRUE(processEventsUntil([&] { return session.state() == RemoteDesktopSession::State::started; }, 15000))
        << int(session.state());
    EXPECT_TRUE(trust.isTrusted());

    const QString text = u"Grüße aus Voxtrel — 2 × 3"_s;
    ASSERT_TRUE(copy(text));
    ASSERT_TRUE(poster.postPaste());
    EXPECT_TRUE(target.waitForText(text)) << target.text().toStdString();
    EXPECT_EQ(clipboard(), text);

    // Once only, and no key left down: a second chord pastes the text once more, not a "v".
    ASSERT_TRUE(poster.postPaste());
    EXPECT_TRUE(target.waitForText(text + text)) << target.text().toStdString();
    EXPECT_EQ(target.changes(), 2);
}
