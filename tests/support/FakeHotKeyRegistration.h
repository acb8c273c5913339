#pragma once

#include "HandlerList.h"
#include "HotKeyRegistration.h"

#include <QList>

#include <memory>
#include <optional>

// A hot-key service the test drives: it can refuse registrations or the handler, tells what is
// registered, and delivers presses and releases like the system would.
class FakeHotKeyRegistration final : public platform::HotKeyRegistration
{
public:
    bool refuseRegistration = false;
    bool refuseHandler = false;

    std::unique_ptr<platform::Installation> installHandler(Handler handler) override;
    std::unique_ptr<platform::Installation> registerHotKey(Modifiers modifiers) override;
    ClaimStatus claimStatus() const override { return m_claim; }
    std::unique_ptr<platform::Installation> onClaimChanged(std::function<void()> handler) override;

    // What the desktop answers later about the claim, as a portal would; announced to the watchers.
    void answerClaim(ClaimStatus status);

    // The combination claimed now, if any.
    std::optional<Modifiers> registered() const { return *m_registered; }
    int handlerCount() const { return int(m_handlers.size()); }
    // Every registration attempt, refused ones included.
    const QList<Modifiers> &attempts() const { return m_attempts; }

    // Delivered to every installed handler, as long as a hot key is registered.
    void press() { deliver(Transition::pressed); }
    void release() { deliver(Transition::released); }

private:
    void deliver(Transition transition);

    platform::HandlerList<Transition> m_handlers;
    platform::HandlerList<> m_claimWatchers;
    ClaimStatus m_claim;
    std::shared_ptr<std::optional<Modifiers>> m_registered = std::make_shared<std::optional<Modifiers>>();
    QList<Modifiers> m_attempts;
};
