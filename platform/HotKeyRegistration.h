#pragma once

#include "Installation.h"

#include <QFlags>

#include <functional>
#include <memory>

namespace platform {

// A system-wide hot key on the Space key: the chord works whichever application is in front and
// reaches only this program. Used on the GUI thread; handlers run there, never from inside the
// call that installs them. An installation may be destroyed from inside its own handler.
class HotKeyRegistration
{
public:
    // The encoding of DictationShortcut::carbonModifiers().
    enum class Modifier : quint32 { command = 0x100, shift = 0x200, option = 0x800, control = 0x1000 };
    Q_DECLARE_FLAGS(Modifiers, Modifier)

    enum class Transition { pressed, released };
    using Handler = std::function<void(Transition)>;

    virtual ~HotKeyRegistration() = default;

    // Passes the presses and releases of registered hot keys to `handler` until the result is
    // destroyed; null when they cannot be received.
    virtual std::unique_ptr<Installation> installHandler(Handler handler) = 0;
    // Claims Space with `modifiers` until the result is destroyed; null when the system refuses,
    // for instance because another program owns the combination.
    virtual std::unique_ptr<Installation> registerHotKey(Modifiers modifiers) = 0;
};

}

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::HotKeyRegistration::Modifiers)
