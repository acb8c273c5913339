#pragma once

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

    // The combination claimed now, if any.
    std::optional<Modifiers> registered() const;
    int handlerCount() const { return int(m_handlers->size()); }
    // Every registration attempt, refused ones included.
    const QList<Modifiers> &attempts() const { return m_attempts; }

    // Delivers to every installed handler, as long as a hot key is registered.
    void press() { deliver(Transition::pressed); }
    void release() { deliver(Transition::released); }

private:
    using Slot = std::shared_ptr<Handler>;
    void deliver(Transition transition);

    std::shared_ptr<QList<Slot>> m_handlers = std::make_shared<QList<Slot>>();
    std::shared_ptr<std::optional<Modifiers>> m_registered = std::make_shared<std::optional<Modifiers>>();
    QList<Modifiers> m_attempts;
};
