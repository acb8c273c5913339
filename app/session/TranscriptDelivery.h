#pragma once

#include "AccessibilityTrust.h"
#include "ApplicationWorkspace.h"
#include "Clipboard.h"
#include "Clock.h"
#include "PasteKeyPoster.h"
#include "RunningApplication.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The transcript's way out of the program: the clipboard first, then, where the user allows it, a
// paste into the application that was frontmost when the dictation started. GUI thread only.
class TranscriptDelivery : public QObject
{
public:
    struct Services
    {
        platform::Clipboard &clipboard;
        platform::ApplicationWorkspace &workspace;
        platform::AccessibilityTrust &accessibility;
        platform::PasteKeyPoster &pasteKeys;
        Clock &clock;
    };

    // Each service must outlive the delivery.
    explicit TranscriptDelivery(const Services &services);

    // Puts `text` on the clipboard in place of what is there; false when `text` is blank or the
    // clipboard refuses it.
    bool copy(const QString &text);
    // Whether the desktop lets the program post the paste keys.
    bool mayPaste() const;
    // In a task of its own: waits until `target` is frontmost, activating it, and posts the paste
    // keys. `done` hears whether the paste was sent; nothing is heard once `stillWanted` answers
    // false, `target` has ended, or the delivery is gone.
    void paste(std::shared_ptr<platform::RunningApplication> target, std::function<bool()> stillWanted,
               std::function<void(bool pasted)> done);

private:
    bool isFrontmost(const platform::RunningApplication &application) const;

    Services m_services;
};
