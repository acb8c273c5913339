#pragma once

#include "ModelHarness.h"
#include "SystemClock.h"
#include "WaylandDelivery.h"

// The model on the real Wayland delivery adapters of a compositor; the microphone and the speech
// service are the usual doubles, time is real. `delivery` must offer every part.
struct WaylandDeliveryScene
{
    explicit WaylandDeliveryScene(platform::WaylandDelivery &delivery)
    {
        h.platform = [this, &delivery] {
            DictationPlatform fakes = h.fakes.platform();
            return DictationPlatform{fakes.microphone,    *delivery.workspace, fakes.programActivation,
                                     *delivery.clipboard, *delivery.trust,     *delivery.pasteKeys,
                                     fakes.audioInputs,   fakes.webSockets,    clock,
                                     fakes.secrets,       fakes.browser,       fakes.saveDialog,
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

    SystemClock clock;
    ModelHarness h;
};
