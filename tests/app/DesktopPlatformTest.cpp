/*
 * Checks the desktop service graph when no capture or window-manager adapter is present. Each
 * service must report itself as unavailable: there is no frontmost application, accessibility is
 * not trusted, pasting fails and the audio input has no usable format. Only the process id and
 * microphone permission give real answers. The second test builds a full DictationModel on that
 * graph and expects the session to end in the failed phase with the no-microphone status text.
 */
#include "DesktopPlatform.h"
#include "DictationModel.h"
#include "PreferenceStore.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Until the desktop's capture and window-manager adapters are wired in, the program's own
// graph must say that things are unavailable rather than pretend.
TEST(DesktopPlatform, ServicesWithoutAnAdapterAreHonestlyUnavailable)
{
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    DictationPlatform platform = desktop.platform();
    EXPECT_EQ(platform.workspace.frontmostApplication(), nullptr);
    EXPECT_EQ(platform.workspace.currentProcessId(), QCoreApplication::applicationPid());
    EXPECT_FALSE(platform.accessibility.isTrusted());
    EXPECT_FALSE(platform.pasteKeys.postPaste());
    EXPECT_FALSE(platform.audioInputs.createInput()->format().ok());
    // Permission is reported as authorized, so a missing microphone shows up only as an input
    // whose format is not ok.
    EXPECT_EQ(platform.microphone.status(), platform::MicrophonePermission::Status::authorized);
}

TEST(DesktopPlatform, ASessionOnTheProgramsOwnGraphFailsWithTheCapturesMessage)
{
    QTemporaryDir folder;
    // The settings go to an INI file in a temporary folder, so the test never touches the user's
    // stored preferences.
    QSettings settings(folder.filePath(u"Voxtrel.conf"_s), QSettings::IniFormat);
    PreferenceStore preferences(settings);
    DesktopPlatform desktop(ServiceConfiguration::fromBuild());
    DictationModel model(desktop.platform(), preferences, {false, ServiceConfiguration::fromBuild(), {}});
    // Supplying a key for this session keeps a missing credential from being the reason the
    // session fails.
    ASSERT_TRUE(model.useKeyForSession(u"xai-test-key"_s));
    model.toggle();
    // The session advances through the event loop, so events are pumped until the phase becomes
    // failed before the status is read.
    ASSERT_TRUE(processEventsUntil([&] { return model.phase() == DictationModel::Phase::failed; }));
    EXPECT_EQ(model.status(), u"No microphone available. Check the input device in System Settings."_s);
}
