#pragma once

#include "Installation.h"

#include <QFlags>
#include <QString>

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

    // How the claim of the combination registered last stands. A registration that asks the
    // desktop and hears back later (its shortcut portal) starts `waiting`; every other one
    // answers at once, so its claim is `held` for as long as it exists.
    enum class Claim { held, waiting, declined, unsupported };
    struct ClaimStatus
    {
        Claim claim = Claim::held;
        // The keys the desktop bound instead, in its own words; empty when they are the ones
        // asked for or the desktop does not say.
        QString boundTrigger;
        friend bool operator==(const ClaimStatus &, const ClaimStatus &) = default;
    };

    virtual ~HotKeyRegistration() = default;

    // Passes the presses and releases of registered hot keys to `handler` until the result is
    // destroyed; null when they cannot be received.
    virtual std::unique_ptr<Installation> installHandler(Handler handler) = 0;
    // Claims Space with `modifiers` until the result is destroyed; null when the system refuses,
    // for instance because another program owns the combination.
    virtual std::unique_ptr<Installation> registerHotKey(Modifiers modifiers) = 0;

    virtual ClaimStatus claimStatus() const { return {}; }
    // Calls `handler` after each change of claimStatus() until the result is destroyed; null
    // where the claim never changes after registerHotKey() returned.
    virtual std::unique_ptr<Installation> onClaimChanged(std::function<void()> /*handler*/) { return nullptr; }
};

}

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::HotKeyRegistration::Modifiers)
