#include "shell/DesktopPlatform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {
// Sets environment variables for one scope and puts the old values back afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char *, std::optional<QByteArray>>> values)
    {
        for (const auto &[name, value] : values) {
            m_saved.push_back({name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
            value ? qputenv(name, *value) : qunsetenv(name);
        }
    }
    ~ScopedEnvironment()
    {
        for (const auto &[name, value] : m_saved)
            value ? qputenv(name, *value) : qunsetenv(name);
    }

private:
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Until the desktop's window-manager adapters are wired in, the program's own graph must say
// that those services are unavailable rather than pretend.
TEST(DesktopPlatform, ServicesWithoutAnAdapterAreHonestlyUnavailable)
{
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    DictationPlatform platform = desktop.platform();
    EXPECT_EQ(platform.workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
    EXPECT_EQ(platform.microphone.status(), platform::MicrophonePermission::Status::authorized);
}

// The shortcut's services come from the X server in an X11 session only. Under Wayland an X
// server may answer too (XWayland), but it does not see the desktop's input.
TEST(DesktopPlatform, ShortcutServicesNeedAnX11Session)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    const struct
    {
        const char *session;
        std::optional<QByteArray> display;
        std::optional<QByteArray> sessionType;
        std::optional<QByteArray> waylandDisplay;
        bool x11;
    } sessions[] = {
        {"no display at all", std::nullopt, std::nullopt, std::nullopt, false},
        {"Wayland with XWayland", display, "wayland", "wayland-0", false},
        {"a Wayland display without a session type", display, std::nullopt, "wayland-0", false},
        {"X11", display, "x11", std::nullopt, true},
    };
    for (const auto &s : sessions) {
        SCOPED_TRACE(s.session);
        if (s.display && s.display->isEmpty()) {
            std::printf("skipped (%s): VOXTREL_TEST_DISPLAY is unset, run through scripts/test.sh\n", s.session);
            continue;
        }
        ScopedEnvironment environment{
            {"DISPLAY", s.display}, {"XDG_SESSION_TYPE", s.sessionType}, {"WAYLAND_DISPLAY", s.waylandDisplay}};
        DesktopPlatform desktop(ServiceConfiguration::fromBuild());
        const ShellPlatform shell = desktop.shell();

        EXPECT_EQ(shell.accessibility.isTrusted(), s.x11);
        EXPECT_EQ(&desktop.platform().accessibility, &shell.accessibility);
        const auto hotKey = shell.hotKeys.registerHotKey(platform::HotKeyRegistration::Modifier::control
                                                        | platform::HotKeyRegistration::Modifier::option
                                                        | platform::HotKeyRegistration::Modifier::shift);
        EXPECT_EQ(hotKey != nullptr, s.x11);
        EXPECT_EQ(shell.hotKeys.installHandler([](auto) {}) != nullptr, s.x11);
        EXPECT_EQ(shell.globalEvents.addMonitor([](const auto &) {}) != nullptr, s.x11);
        EXPECT_NE(shell.localEvents.addMonitor([](const auto &) {}), nullptr) << "this program's own events, always";
    }
}
}
