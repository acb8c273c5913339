#include "shell/DesktopPlatform.h"
#include "PasteTargetProcess.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
// Sets or removes an environment variable for the time of a test.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value) : m_name(name), m_saved(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_saved.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, m_saved);
    }

private:
    const char *m_name;
    QByteArray m_saved;
};

void expectStandIns(DictationPlatform platform)
{
    EXPECT_EQ(platform.workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
}
}

// Without an X server the program's own graph says that those services are unavailable rather
// than pretend.
TEST(DesktopPlatform, WithoutXServerTheStandInsAreHonest)
{
    ScopedEnvironment noDisplay("DISPLAY", {});
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    expectStandIns(desktop.platform());
    EXPECT_EQ(desktop.platform().microphone.status(), platform::MicrophonePermission::Status::authorized);
}

// Xwayland's display sees only the X clients of a Wayland session, so the X11 adapters would
// answer for the wrong windows.
TEST(DesktopPlatform, WaylandSessionKeepsTheStandInsEvenWithXwayland)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh";
    ScopedEnvironment xwayland("DISPLAY", display);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    expectStandIns(desktop.platform());
}

TEST(DesktopPlatform, OnXServerTheX11AdaptersDeliver)
{
    const QByteArray display = qgetenv("VOXTREL_TEST_DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "VOXTREL_TEST_DISPLAY is unset: run through scripts/test.sh";
    ScopedEnvironment onDisplay("DISPLAY", display);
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
}
