/*
 * Records every registration attempt and, when one is accepted, stores the combination in a shared
 * optional. The returned installation's callback resets that optional, and it holds its own shared
 * pointer, so it never outlives the value. Presses and releases reach the handlers only while a
 * combination is registered. answerClaim stores the status before notifying watchers, so they read
 * the new value.
 */
#include "FakeHotKeyRegistration.h"

#include "CallbackInstallation.h"

#include <QtGlobal>

std::unique_ptr<platform::Installation> FakeHotKeyRegistration::installHandler(Handler handler)
{
    // With refuseHandler set, the handler is dropped and a null installation is returned.
    return refuseHandler ? nullptr : m_handlers.add(std::move(handler));
}

std::unique_ptr<platform::Installation> FakeHotKeyRegistration::registerHotKey(Modifiers modifiers)
{
    // Appended before the refusal check, so refused attempts are listed too.
    m_attempts.append(modifiers);
    if (refuseRegistration)
        return nullptr;
    // Like the system: one owner per combination.
    Q_ASSERT(!m_registered->has_value());
    *m_registered = modifiers;
    return std::make_unique<platform::CallbackInstallation>([registered = m_registered] { registered->reset(); });
}

void FakeHotKeyRegistration::deliver(Transition transition)
{
    if (m_registered->has_value())
        m_handlers.call(transition);
}

std::unique_ptr<platform::Installation> FakeHotKeyRegistration::onClaimChanged(std::function<void()> handler)
{
    return m_claimWatchers.add(std::move(handler));
}

void FakeHotKeyRegistration::answerClaim(ClaimStatus status)
{
    m_claim = std::move(status);
    m_claimWatchers.call();
}
