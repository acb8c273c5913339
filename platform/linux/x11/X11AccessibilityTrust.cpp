#include "X11AccessibilityTrust.h"

#include "X11Connection.h"

#include <xcb/xtest.h>

namespace platform {

bool X11AccessibilityTrust::isTrusted()
{
    return m_connection.isAlive() && m_connection.inputVersion() >= QVersionNumber(2, 0)
        && m_connection.hasExtension(&xcb_test_id);
}

}
