/*
 * Turns the chosen dictation shortcut into the triggered signal. start() installs the local input
 * handler, the hot-key handler, the claim watch and a two-second timer, then configure() registers
 * a chord or leaves a modifier tap to the global monitor. refreshGlobalMonitor() runs after each
 * configure, on every claim change and on each tick; it adds or drops the global monitor as trust
 * allows and emits availability. Every callback holds the monitor weakly through QPointer, so one
 * that fires after destruction does nothing, and stop() releases each installation.
 */
#include "shell/DictationShortcutMonitor.h"

#include <QPointer>

#include <chrono>

using namespace Qt::StringLiterals;
using platform::HotKeyRegistration;
using platform::InputEventMonitor;

namespace {
// How often trust and the chord's claim are rechecked, so a trust granted later in the desktop's
// settings shows up within this time.
constexpr std::chrono::seconds permissionCheckInterval{2};
}

QString DictationShortcutMonitor::unavailableMessage()
{
    return u"This shortcut is unavailable. Choose another or check your desktop’s keyboard shortcuts."_s;
}

DictationShortcutMonitor::DictationShortcutMonitor(Services services, QObject *parent)
    : QObject(parent), m_services(services)
{
}

DictationShortcutMonitor::~DictationShortcutMonitor()
{
    stop();
}

InputEventMonitor::Handler DictationShortcutMonitor::eventHandler()
{
    // Held weakly: an event that arrives after the monitor is gone does nothing.
    return [self = QPointer<DictationShortcutMonitor>(this)](const InputEventMonitor::Event &event) {
        if (self)
            self->handle(event);
    };
}

void DictationShortcutMonitor::start(DictationShortcut choice)
{
    m_localMonitor = m_services.localEvents.addMonitor(eventHandler());
    m_hotKeyHandler = m_services.hotKeys.installHandler(
        [self = QPointer<DictationShortcutMonitor>(this)](HotKeyRegistration::Transition transition) {
            if (self)
                self->handleHotKey(transition);
        });
    // A desktop that answers a claim later says so here.
    m_claimWatch = m_services.hotKeys.onClaimChanged([self = QPointer<DictationShortcutMonitor>(this)] {
        if (self)
            self->refreshGlobalMonitor();
    });
    configure(choice);
    // A second start() cancels the earlier timer before replacing it, so only one tick keeps
    // running.
    if (m_permissionTimer)
        m_permissionTimer->cancel();
    m_permissionTimer = m_services.clock.every(permissionCheckInterval, this, [this] { refreshGlobalMonitor(); });
}

void DictationShortcutMonitor::configure(DictationShortcut choice)
{
    // Every installation and all press state of the previous choice go first, so a half-pressed
    // chord of the old shortcut cannot fire the new one.
    m_hotKey.reset();
    m_detector.reset();
    m_hotKeyDown = false;
    m_choice = choice;
    m_registrationError.reset();

    if (const std::optional<QString> &limit = limitFor(choice)) {
        m_registrationError = limit;
    } else if (!choice.isModifierTap()) {
        auto modifiers = HotKeyRegistration::Modifiers::fromInt(choice.carbonModifiers());
        std::unique_ptr<platform::Installation> hotKey = m_services.hotKeys.registerHotKey(modifiers);
        // Registration also needs the handler installed in start(); configure() before start()
        // leaves it null, so the claimed key is released and reported unavailable.
        if (hotKey && m_hotKeyHandler)
            m_hotKey = std::move(hotKey);
        else
            m_registrationError = unavailableMessage(); // a key claimed without its handler is released here
    }
    refreshGlobalMonitor();
}

const std::optional<QString> &DictationShortcutMonitor::limitFor(DictationShortcut choice) const
{
    return choice.isModifierTap() ? m_services.limits.taps : m_services.limits.chords;
}

void DictationShortcutMonitor::refreshGlobalMonitor()
{
    const bool trusted = m_services.accessibility.isTrusted();
    // Only a tap that is trusted and not forbidden by the limits gets the global monitor; in every
    // other case the monitor is dropped along with the detector's partial tap.
    if (m_choice.isModifierTap() && trusted && !limitFor(m_choice)) {
        if (!m_globalMonitor)
            m_globalMonitor = m_services.globalEvents.addMonitor(eventHandler());
    } else if (m_globalMonitor) {
        m_globalMonitor.reset();
        m_detector.reset();
    }

    // For a registered chord the claim status decides instead; for example, a claim still waiting
    // reports unavailable with limits.chordWaiting as the error, which may be empty.
    bool available = m_choice.isModifierTap() ? trusted && m_globalMonitor : m_hotKey != nullptr;
    std::optional<QString> error = m_registrationError;
    QString boundTrigger;
    if (m_hotKey) {
        const HotKeyRegistration::ClaimStatus claim = m_services.hotKeys.claimStatus();
        available = claim.claim == HotKeyRegistration::Claim::held;
        error = claimProblem(claim.claim);
        boundTrigger = claim.boundTrigger;
    }
    // Reported on every check, also when nothing changed; the receiver drops repeats.
    Q_EMIT availabilityReported(available, error);
    Q_EMIT boundTriggerReported(boundTrigger);
}

std::optional<QString> DictationShortcutMonitor::claimProblem(HotKeyRegistration::Claim claim) const
{
    const ShortcutLimits &limits = m_services.limits;
    switch (claim) {
    case HotKeyRegistration::Claim::held:
        return std::nullopt;
    case HotKeyRegistration::Claim::waiting:
        return limits.chordWaiting;
    case HotKeyRegistration::Claim::declined:
        return limits.chordDeclined.value_or(unavailableMessage());
    case HotKeyRegistration::Claim::unsupported:
        return limits.chordUnsupported.value_or(unavailableMessage());
    }
    // A claim value outside the four listed cases gets the generic message.
    return unavailableMessage();
}

void DictationShortcutMonitor::handle(const InputEventMonitor::Event &event)
{
    if (!m_choice.isModifierTap())
        return;
    // Any event other than a change of modifier flags cancels the detector's chord in progress.
    if (event.type != InputEventMonitor::Event::Type::flagsChanged) {
        m_detector.cancelChord();
        return;
    }
    const DictationShortcut::ModifierState state = m_choice.modifierState(event.modifierFlags);
    if (m_detector.flagsChanged(state.selected, state.other, event.timestamp))
        Q_EMIT triggered();
}

void DictationShortcutMonitor::handleHotKey(HotKeyRegistration::Transition transition)
{
    // A release with no recorded press, such as one after resetPress(), emits nothing.
    if (transition == HotKeyRegistration::Transition::pressed) {
        m_hotKeyDown = true;
        return;
    }
    // Fires on the release, once per press however long the chord is held.
    if (m_hotKeyDown) {
        m_hotKeyDown = false;
        Q_EMIT triggered();
    }
}

void DictationShortcutMonitor::stop()
{
    m_globalMonitor.reset();
    m_localMonitor.reset();
    m_hotKey.reset();
    m_hotKeyHandler.reset();
    m_claimWatch.reset();
    // The timer is cancelled rather than only forgotten, so no tick runs refreshGlobalMonitor()
    // after stop().
    if (m_permissionTimer) {
        m_permissionTimer->cancel();
        m_permissionTimer.reset();
    }
    resetPress();
}

void DictationShortcutMonitor::resetPress()
{
    m_detector.reset();
    m_hotKeyDown = false;
}
