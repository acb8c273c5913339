#include "X11HotKeyRegistration.h"

#include "CallbackInstallation.h"
#include "X11Connection.h"

#include <X11/keysym.h>

#include <algorithm>

namespace platform {

namespace {
// The first key of the list that sets a modifier gives the chord's bit for it.
uint16_t modifierBit(const X11KeyboardMap &map, std::initializer_list<xcb_keysym_t> keys)
{
    for (xcb_keysym_t keysym : keys) {
        if (const uint16_t mask = map.modifierMask(keysym))
            return mask;
    }
    return 0;
}
}

X11HotKeyRegistration::X11HotKeyRegistration(X11Connection &connection)
    : m_connection(connection)
{
    m_connection.addEventFilter(this, [this](const xcb_generic_event_t *event) { return filter(event); });
    connect(&m_connection, &X11Connection::keyboardMapChanged, this, &X11HotKeyRegistration::regrabAfterMapChange);

    // Without it a held Space repeats as release + press pairs and a held chord would fire again
    // and again; with it there are only presses until the one release.
    m_connection.useDetectableAutoRepeat();
}

X11HotKeyRegistration::~X11HotKeyRegistration()
{
    for (const std::shared_ptr<Grab> &grab : std::as_const(m_grabs))
        ungrab(*grab);
}

std::unique_ptr<Installation> X11HotKeyRegistration::installHandler(Handler handler)
{
    if (!m_connection.isAlive())
        return nullptr;
    return m_handlers.add(std::move(handler));
}

std::unique_ptr<Installation> X11HotKeyRegistration::registerHotKey(Modifiers modifiers)
{
    const std::optional<Grab> resolved = resolve(modifiers);
    if (!resolved || !grab(*resolved))
        return nullptr;
    auto held = std::make_shared<Grab>(*resolved);
    m_grabs.append(held);
    return std::make_unique<CallbackInstallation>([self = QPointer<X11HotKeyRegistration>(this), held] {
        if (!self)
            return;
        self->m_grabs.removeAll(held);
        self->ungrab(*held);
    });
}

std::optional<X11HotKeyRegistration::Grab> X11HotKeyRegistration::resolve(Modifiers chord) const
{
    const X11KeyboardMap &map = m_connection.keyboardMap();
    const struct
    {
        Modifier modifier;
        std::initializer_list<xcb_keysym_t> keys;
    } modifierKeys[] = {
        {Modifier::command, {XK_Super_L, XK_Super_R}},
        {Modifier::option, {XK_Alt_L, XK_Alt_R, XK_Meta_L}},
        {Modifier::control, {XK_Control_L, XK_Control_R}},
        {Modifier::shift, {XK_Shift_L, XK_Shift_R}},
    };
    uint16_t mask = 0;
    for (const auto &key : modifierKeys) {
        if (!chord.testFlag(key.modifier))
            continue;
        const uint16_t bit = modifierBit(map, key.keys);
        if (bit == 0)
            return std::nullopt; // this keyboard has no such modifier
        mask |= bit;
    }
    Grab grab{chord, map.keycodes(XK_space), {}};
    if (grab.keycodes.empty())
        return std::nullopt;

    // The same chord whatever the lock keys say.
    std::vector<uint16_t> locks{0, XCB_MOD_MASK_LOCK};
    const uint16_t numLock = map.modifierMask(XK_Num_Lock);
    if (numLock != 0 && (numLock & (mask | XCB_MOD_MASK_LOCK)) == 0)
        locks.insert(locks.end(), {numLock, uint16_t(numLock | XCB_MOD_MASK_LOCK)});
    for (uint16_t lock : locks)
        grab.masks.push_back(uint16_t(mask | lock));
    return grab;
}

bool X11HotKeyRegistration::grab(const Grab &grab)
{
    if (!m_connection.isAlive())
        return false;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (uint16_t mask : grab.masks) {
            cookies.push_back(xcb_grab_key_checked(m_connection.xcb(), 0, m_connection.rootWindow(), mask, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    // The first refusal or silence decides; the rest are not waited for (a server that does not
    // answer costs one time-out), and their outcome is dropped.
    bool accepted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (accepted)
            accepted = m_connection.check(cookie).succeeded();
        else
            xcb_discard_reply(m_connection.xcb(), cookie.sequence);
    }
    if (!accepted)
        ungrab(grab); // what was granted goes back; the other client's grab stays untouched
    return accepted;
}

void X11HotKeyRegistration::ungrab(const Grab &grab)
{
    if (!m_connection.isAlive())
        return;
    // Ungrabbing a combination this client does not hold changes nothing on the server.
    for (xcb_keycode_t keycode : grab.keycodes) {
        for (uint16_t mask : grab.masks)
            xcb_ungrab_key(m_connection.xcb(), keycode, m_connection.rootWindow(), mask);
    }
    m_connection.flush();
}

void X11HotKeyRegistration::regrabAfterMapChange()
{
    for (const std::shared_ptr<Grab> &held : std::as_const(m_grabs)) {
        const std::optional<Grab> now = resolve(held->chord);
        if (now == *held)
            continue;
        ungrab(*held);
        if (now && grab(*now))
            *held = *now;
        else
            held->keycodes.clear(); // the chord cannot be had on this map
    }
}

bool X11HotKeyRegistration::filter(const xcb_generic_event_t *event)
{
    const uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    // Core key events reach this connection only through its grabs. The press comes with the
    // chord's modifiers; the release of Space ends the grab whatever is still held.
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    const bool ours = key->event == m_connection.rootWindow()
        && std::any_of(m_grabs.cbegin(), m_grabs.cend(), [key](const std::shared_ptr<Grab> &grab) {
               return std::find(grab->keycodes.begin(), grab->keycodes.end(), key->detail) != grab->keycodes.end();
           });
    if (!ours)
        return false;
    m_handlers.call(type == XCB_KEY_PRESS ? Transition::pressed : Transition::released);
    return true;
}

}
