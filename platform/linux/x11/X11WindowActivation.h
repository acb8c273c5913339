#pragma once

#include "WindowActivation.h"

#include <xcb/xcb.h>

#include <optional>

namespace platform {

class X11Connection;

// Brings a window forward as an X11 window manager expects of a program the user just started:
// with the time of the user's launch, taken from the desktop's startup id ("…_TIME<n>"), so that
// focus-stealing prevention lets it through; the desktop's launch feedback for that id ends
// with it. Without a usable id, Qt's own activation request is sent.
class X11WindowActivation final : public WindowActivation
{
public:
    explicit X11WindowActivation(X11Connection &connection);

    void activate(QWindow &window, const QString &activationToken) override;

    // The launch time carried by a startup id, if it carries one.
    static std::optional<xcb_timestamp_t> launchTime(const QString &startupId);

private:
    void requestActivation(xcb_window_t window, xcb_timestamp_t time);
    void endLaunchFeedback(xcb_window_t window, const QString &startupId);

    X11Connection &m_connection;
};

}
