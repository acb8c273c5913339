#include "shell/DesktopPlatform.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Until the desktop's window-manager adapters are wired in, the program's own graph must say
// that those services are unavailable rather than pretend.
TEST(DesktopPlatform, ServicesWithoutAnAdapterAreHonestlyUnavailable)
{
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    DictationPlatform platform = desktop.platform();
    EXPECT_EQ(platform.workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
    EXPECT_EQ(platform.microphone.status(), platform::MicrophonePermission::Status::authorized);
}
