#pragma once

#include "ModelHarness.h"
#include "QtClipboard.h"
#include "SystemClock.h"
#include "TerminalEmulators.h"
#include "X11AccessibilityTrust.h"
#include "X11ApplicationWorkspace.h"
#include "X11Connection.h"
#include "X11PasteKeyPoster.h"

// The model on the real window-manager adapters and clipboard; the microphone and the speech
// service are the usual doubles, time is real.
struct X11DeliveryScene
{
    // `terminals` tells the poster which windows are terminal emulators.
    explicit X11DeliveryScene(platform::X11Connection &connection,
                              platform::TerminalEmulators terminals = platform::TerminalEmulators())
        : workspace(connection), trust(connection),
          poster(connection, [this] { return clipboard.copyToPrimarySelection(); }, std::move(terminals))
    {
        h.platform = [this] {
            DictationPlatform fakes = h.fakes.platform();
            return DictationPlatform{fakes.microphone, workspace,         fakes.programActivation, clipboard,
                                     trust,            poster,            fakes.audioInputs,       fakes.webSockets,
                                     clock,            fakes.secrets,     fakes.browser,           fakes.saveDialog,
                                     fakes.blockingCalls};
        };
        h.create(false);
        h.m().setAutoPaste(true);
    }

    void record()
    {
        h.startRecording();
        h.serverSends(created);
        h.speak(0.3);
    }

    // The service's final text; returns once the delivery has ended.
    bool finishWith(const QString &text)
    {
        h.serverSends(done(text.toUtf8().constData()));
        return processEventsUntil([this] { return h.m().phase() != DictationModel::Phase::finishing; });
    }

    platform::X11ApplicationWorkspace workspace;
    platform::X11AccessibilityTrust trust;
    platform::QtClipboard clipboard;
    platform::X11PasteKeyPoster poster;
    SystemClock clock;
    ModelHarness h;
};

