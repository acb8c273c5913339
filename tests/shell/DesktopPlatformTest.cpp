#include "shell/DesktopPlatform.h"
#include "FocusOnlyWorkspace.h"
#include "PasteTargetProcess.h"
#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "WaylandTestSession.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
void expectStandIns(DictationPlatform platform)
{
    EXPECT_EQ(platform.workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
}

// On Wayland the paste goes through the desktop portal's keyboard: not granted where no portal
// answers (the test's session bus has none), so nothing is posted; and the application in front
// is only "whichever has the focus", never an X window of Xwayland's.
void expectPortalRoute(DictationPlatform platform)
{
    const std::shared_ptr<platform::RunningApplication> front = platform.workspace.frontmostApplication();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->processId(), platform::FocusOnlyWorkspace::focusedApplicationId);
    EXPECT_EQ(front->localizedName(), std::nullopt);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
    EXPECT_TRUE(processEventsUntil([&] { return !platform.accessibility.isUserGranted(); }))
        << "without a RemoteDesktop portal there is no consent to ask for";
}

// The shortcut's services: the watching of other programs' input only on an X server, the hot
// key there and through the desktop's portal on Wayland, this program's own events always; one
// trust for the session and the shell, except on Wayland, where posting keys (the desktop's
// keyboard-control consent) and watching them (never allowed) differ.
enum class Session { x11, wayland, none };
void expectShortcutServices(DesktopPlatform &desktop, Session session)
{
    using Modifier = platform::HotKeyRegistration::Modifier;
    const ShellPlatform shell = desktop.shell();
    const bool onX11 = session == Session::x11;
    if (session == Session::wayland) {
        EXPECT_NE(&shell.accessibility, &desktop.platform().accessibility);
        EXPECT_FALSE(shell.accessibility.isTrusted());
        EXPECT_FALSE(shell.accessibility.isUserGranted());
    } else {
        EXPECT_EQ(&shell.accessibility, &desktop.platform().accessibility);
    }
    EXPECT_EQ(shell.hotKeys.installHandler([](auto) {}) != nullptr, session != Session::none);
    const auto hotKey = shell.hotKeys.registerHotKey(Modifier::control | Modifier::option | Modifier::shift);
    EXPECT_EQ(hotKey != nullptr, session != Session::none);
    if (session == Session::wayland) {
        // The test's session bus has no portal: the claim ends unsupported, without a hang.
        using Claim = platform::HotKeyRegistration::Claim;
        EXPECT_TRUE(processEventsUntil([&] { return shell.hotKeys.claimStatus().claim == Claim::unsupported; }));
    }
    EXPECT_EQ(shell.globalEvents.addMonitor([](const auto &) {}) != nullptr, onX11);
    EXPECT_NE(shell.localEvents.addMonitor([](const auto &) {}), nullptr);
}
}

// Without an X server the program's own graph says that those services are unavailable rather
// than pretend.
TEST(DesktopPlatform, WithoutXServerTheStandInsAreHonest)
{
    ScopedEnvironment noDisplay("DISPLAY", {});
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    expectStandIns(desktop.platform());
    expectShortcutServices(desktop, Session::none);
    EXPECT_EQ(desktop.platform().microphone.status(), platform::MicrophonePermission::Status::authorized);
}

// Xwayland's display sees only the X clients of a Wayland session, so the X11 adapters would
// answer for the wrong windows.
TEST(DesktopPlatform, WaylandSessionTakesThePortalRouteEvenWithXwayland)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh";
    ScopedEnvironment xwayland("DISPLAY", display);
    // Either tells of a Wayland session.
    const std::pair<const char *, QByteArray> markers[] = {{"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_SESSION_TYPE", "wayland"}};
    for (const auto &[name, value] : markers) {
        SCOPED_TRACE(name);
        ScopedEnvironment noWaylandDisplay("WAYLAND_DISPLAY", {});
        ScopedEnvironment noSessionType("XDG_SESSION_TYPE", {});
        ScopedEnvironment wayland(name, value);
        DesktopPlatform desktop(ServiceConfiguration::fromBuild());
        expectPortalRoute(desktop.platform());
        expectShortcutServices(desktop, Session::wayland);
        // A tapped key cannot work and says what to bind instead; a chord goes to the desktop's
        // portal, whose refusal or absence says the same.
        const ShortcutLimits limits = desktop.shell().shortcutLimits;
        EXPECT_EQ(limits.taps, ShortcutLimits::wayland().taps);
        EXPECT_EQ(limits.chords, std::nullopt);
        ASSERT_TRUE(limits.taps && limits.chordDeclined && limits.chordUnsupported);
        for (const QString &advice : {*limits.taps, *limits.chordDeclined, *limits.chordUnsupported})
            EXPECT_TRUE(advice.contains(u"voxtrel --toggle"_s)) << advice.toStdString();
    }
}

// A compositor that offers data control, virtual keyboards and its window list (sway) gets the
// Wayland adapters: the clipboard, the frontmost window, the paste keys and their trust.
TEST(DesktopPlatform, OnAWlrootsCompositorTheWaylandAdaptersDeliver)
{
    if (!WaylandTestSession::available())
        GTEST_SKIP() << "No test Wayland compositor: scripts/test.sh starts one.";
    ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
    ScopedEnvironment wayland("WAYLAND_DISPLAY", WaylandTestSession::socketPath());
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    const DictationPlatform platform = desktop.platform();
    EXPECT_TRUE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.accessibility.isUserGranted()) << "nothing for the user to grant";
    EXPECT_FALSE(desktop.shell().accessibility.isTrusted()) << "posting keys is no watching of other programs' keys";

    PasteTargetProcess target({}, {.onWayland = true});
    ASSERT_TRUE(target.started());
    const std::shared_ptr<platform::RunningApplication> front = platform.workspace.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->localizedName(), u"voxtrel-paste-target"_s);
    const QString text = u"Über Wayland — ✓"_s;
    ASSERT_TRUE(platform.clipboard.writeText(text));
    EXPECT_EQ(WaylandTestSession::run({u"wl-paste"_s, u"--no-newline"_s}), text.toUtf8());
    ASSERT_TRUE(platform.pasteKeys.postPaste());
    EXPECT_TRUE(target.waitForText(text)) << target.text().toStdString();
}

// Qt alone would pick Wayland from the variable; the session says X11, so the X11 adapters run.
TEST(DesktopPlatform, AnX11SessionWithAStrayWaylandDisplayKeepsTheX11Adapters)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh";
    ScopedEnvironment onDisplay("DISPLAY", display);
    ScopedEnvironment strayWayland("WAYLAND_DISPLAY", "wayland-9");
    ScopedEnvironment x11Session("XDG_SESSION_TYPE", "x11");
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    expectShortcutServices(desktop, Session::x11);
    EXPECT_FALSE(desktop.shell().shortcutLimits.taps || desktop.shell().shortcutLimits.chords);
}

TEST(DesktopPlatform, OnXServerTheX11AdaptersDeliver)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh";
    ScopedEnvironment onDisplay("DISPLAY", display);
    ScopedEnvironment noWaylandDisplay("WAYLAND_DISPLAY", {});
    ScopedEnvironment x11Session("XDG_SESSION_TYPE", "x11");
    PasteTargetProcess target(QString::fromLocal8Bit(display));
    ASSERT_TRUE(target.started());

    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    DictationPlatform platform = desktop.platform();
    EXPECT_TRUE(platform.accessibility.isTrusted());
    const std::shared_ptr<platform::RunningApplication> front = platform.workspace.frontmostApplication();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->processId(), target.processId());

    ASSERT_TRUE(platform.clipboard.writeText(u"from the desktop's adapters"_s));
    EXPECT_TRUE(platform.pasteKeys.postPaste());
    EXPECT_TRUE(target.waitForText(u"from the desktop's adapters"_s)) << target.text().toStdString();
    expectShortcutServices(desktop, Session::x11);
}

// Quitting must not wait for a call stuck on an outside service, a keyring prompt nobody answers
// or a silent sound server. The application object waits for Qt's shared pool when it ends, so
// the desktop's blocking calls run elsewhere; and the secret store such a call reaches outlives
// every desktop graph.
TEST(DesktopPlatform, BlockingCallsRunWhereQuittingDoesNotWaitForThem)
{
    auto desktop = std::make_unique<DesktopPlatform>(ServiceConfiguration::fromBuild());
    platform::SecretStore *const store = &desktop->platform().secrets;
    QSemaphore started;
    QSemaphore release;
    QObject context;
    QFuture<void> call = desktop->platform().blockingCalls.run(
        [&] {
            started.release();
            release.acquire();
        },
        &context, [] {});
    ASSERT_TRUE(started.tryAcquire(1, 20000));
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);

    desktop.reset();
    EXPECT_EQ(&DesktopPlatform(ServiceConfiguration::fromBuild()).platform().secrets, store);
    release.release();
    call.waitForFinished();
}
