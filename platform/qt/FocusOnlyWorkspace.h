#pragma once

#include "ApplicationWorkspace.h"

#include <functional>

namespace platform {

// For a desktop that tells no program which window is in front (GNOME and KDE Plasma on
// Wayland): all it knows is whether this program's own window has the keyboard focus. Otherwise
// the application in front is "the one with the focus", unnamed and not to be activated, so a
// paste goes to whatever has the focus when the text arrives — unless this program's window has
// it then. GUI thread.
class FocusOnlyWorkspace final : public ApplicationWorkspace
{
public:
    // The process id that stands for "whichever application has the focus".
    static constexpr qint64 focusedApplicationId = -1;

    // `ownWindowHasFocus` answers whether this program's window has the keyboard focus; by
    // default Qt's application state, which follows the compositor's keyboard focus.
    explicit FocusOnlyWorkspace(std::function<bool()> ownWindowHasFocus = {});

    std::shared_ptr<RunningApplication> frontmostApplication() override;
    qint64 currentProcessId() const override;

private:
    std::function<bool()> m_ownWindowHasFocus;
};

}
