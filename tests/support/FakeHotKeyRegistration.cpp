#include "FakeHotKeyRegistration.h"

#include "CallbackInstallation.h"

#include <QtGlobal>

std::unique_ptr<platform::Installation> FakeHotKeyRegistration::installHandler(Handler handler)
{
    if (refuseHandler)
        return nullptr;
    auto slot = std::make_shared<Handler>(std::move(handler));
    m_handlers->append(slot);
    return std::make_unique<platform::CallbackInstallation>([handlers = m_handlers, slot] { handlers->removeAll(slot); });
}

std::unique_ptr<platform::Installation> FakeHotKeyRegistration::registerHotKey(Modifiers modifiers)
{
    m_attempts.append(modifiers);
    if (refuseRegistration)
        return nullptr;
    // Like the system: one owner per combination.
    Q_ASSERT(!m_registered->has_value());
    *m_registered = modifiers;
    return std::make_unique<platform::CallbackInstallation>([registered = m_registered] { registered->reset(); });
}

std::optional<platform::HotKeyRegistration::Modifiers> FakeHotKeyRegistration::registered() const
{
    return *m_registered;
}

void FakeHotKeyRegistration::deliver(Transition transition)
{
    if (!m_registered->has_value())
        return;
    // A handler may remove itself or others while it runs.
    const QList<Slot> snapshot = *m_handlers;
    for (const Slot &slot : snapshot) {
        if (m_handlers->contains(slot))
            (*slot)(transition);
    }
}
