/*
 * Wraps each handler so that the application's events reach it only while the raw-event monitor is
 * not watching.
 */
#include "X11LocalEventMonitor.h"

#include "X11RawEventMonitor.h"

namespace platform {

std::unique_ptr<Installation> X11LocalEventMonitor::addMonitor(Handler handler)
{
    return m_applicationEvents.addMonitor([&raw = m_rawEvents, handler = std::move(handler)](const Event &event) {
        if (!raw.isWatching())
            handler(event);
    });
}

}
