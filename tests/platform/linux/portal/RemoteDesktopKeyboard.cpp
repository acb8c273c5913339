/*
 * Sends key presses for tests through a RemoteDesktop session that the constructor builds on the
 * given bus, with its own clock, app id and a keyboard-control record in a temporary state
 * directory. start asks for consent and waits, and key forwards one keysym press or release.
 */
#include "RemoteDesktopKeyboard.h"

#include "TestSupport.h"

using namespace Qt::StringLiterals;
using platform::portal::KeyboardControlRecord;
using platform::portal::RemoteDesktopSession;

RemoteDesktopKeyboard::RemoteDesktopKeyboard(QDBusConnection bus)
    : m_session(std::make_unique<RemoteDesktopSession>(
          std::move(bus), m_clock, u"app.voxtrel.TestKeyboard"_s,
          KeyboardControlRecord(m_state.filePath(u"keyboard-control"_s))))
{
}

RemoteDesktopKeyboard::~RemoteDesktopKeyboard() = default;

bool RemoteDesktopKeyboard::start()
{
    m_session->requestConsent();
    // Waits up to 15 s for the state to leave starting and unknown; any other settled state that
    // is not started gives false.
    processEventsUntil([this] { return m_session->state() != RemoteDesktopSession::State::starting
                                       && m_session->state() != RemoteDesktopSession::State::unknown; },
                       15000);
    return m_session->isStarted();
}

bool RemoteDesktopKeyboard::key(quint32 keysym, bool pressed)
{
    return m_session->pressKeysym(keysym, pressed);
}
