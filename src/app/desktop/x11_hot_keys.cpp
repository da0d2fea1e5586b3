/*
 * Grabs key combinations on the X root window through a connection of its own and turns the
 * server's key events into hot-key presses for the installed handlers. open() connects on the
 * first handler or registration, reads which modifier bits Alt, Super and Num Lock carry, and
 * watches the connection's socket with a notifier so readEvents runs from the Qt event loop.
 * registerHotKey grabs one key once per lock combination and records it as a Grab; readEvents
 * matches presses against grabs_ with the lock bits masked out and passes each matched id to every
 * handler. closeIfIdle drops the connection once no handler and no grab remain.
 */
#include "app/desktop/x11_hot_keys.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#ifdef VANTILE_HAVE_XINPUT
#include "platform/x11/xcb_support.h"
#endif

#include <cstdlib>

namespace vantile {

namespace {

#ifdef VANTILE_HAVE_XINPUT
constexpr std::uint32_t kKeysymD = 0x0064;
constexpr std::uint32_t kKeysymUp = 0xff52;
constexpr std::uint32_t kKeysymDown = 0xff54;
constexpr std::uint32_t kKeysymNumLock = 0xff7f;
constexpr std::uint32_t kKeysymAltL = 0xffe9;
constexpr std::uint32_t kKeysymAltR = 0xffea;
constexpr std::uint32_t kKeysymSuperL = 0xffeb;
constexpr std::uint32_t kKeysymSuperR = 0xffec;

// Only the three key codes the bindings use map to a keysym; any other gives 0, which
// registerHotKey reports as unavailable.
std::uint32_t keysymFor(std::uint32_t keyCode)
{
    switch (keyCode) {
    case platform::kKeyCodeD: return kKeysymD;
    case platform::kKeyCodeUpArrow: return kKeysymUp;
    case platform::kKeyCodeDownArrow: return kKeysymDown;
    default: return 0;
    }
}

// Every keycode that produces one of the keysyms, from the server's keyboard mapping.
std::vector<std::uint8_t> keycodesFor(xcb_connection_t* c, std::initializer_list<std::uint32_t> keysyms)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    // The request covers every keycode from min_keycode to max_keycode inclusive.
    const std::uint8_t count = std::uint8_t(setup->max_keycode - first + 1);
    std::vector<std::uint8_t> found;
    auto mapping =
        platform::x11::reply(xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr));
    // With no reply the list is empty, so callers see no modifier bit or no key to grab.
    if (!mapping)
        return found;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perCode = mapping->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    // The keysyms come in rows of perCode, one row per keycode starting at first, so entry i
    // belongs to keycode first + i / perCode; with first 8 and perCode 7, a match at i = 14 gives
    // keycode 10.
    for (int i = 0; perCode > 0 && i + perCode <= total; i += perCode)
        for (int j = 0; j < perCode; ++j)
            for (std::uint32_t wanted : keysyms)
                if (syms[i + j] == wanted) {
                    found.push_back(std::uint8_t(first + i / perCode));
                    // Leaving the row after the first match pushes each keycode once even when
                    // several of its levels carry a wanted keysym.
                    j = perCode;
                    break;
                }
    return found;
}

// The modifier bit (Mod1 … Mod5) that one of the keycodes is mapped to, or 0.
std::uint16_t modifierBitOf(xcb_connection_t* c, const std::vector<std::uint8_t>& keycodes)
{
    auto mapping = platform::x11::reply(xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr));
    if (!mapping)
        return 0;
    // The codes form eight rows of keycodes_per_modifier entries, one row per modifier, with zero
    // in unused slots.
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    std::uint16_t bit = 0;
    // Rows 0 to 2 are Shift, Lock and Control; 3 to 7 are Mod1 to Mod5.
    for (int row = 3; row < 8 && !bit; ++row)
        for (int k = 0; k < perModifier && !bit; ++k)
            for (std::uint8_t code : keycodes)
                if (code != 0 && codes[row * perModifier + k] == code)
                    bit = std::uint16_t(1u << row);
    return bit;
}
#endif

} // namespace

X11HotKeys::X11HotKeys() = default;

X11HotKeys::~X11HotKeys()
{
    // Keys are ungrabbed while the connection is still open; clearing both maps then lets
    // closeIfIdle disconnect.
    for (const auto& [ref, grab] : grabs_)
        ungrab(grab);
    grabs_.clear();
    handlers_.clear();
    closeIfIdle();
}

bool X11HotKeys::open()
{
#ifdef VANTILE_HAVE_XINPUT
    // An open connection is reused together with the masks read when it opened.
    if (connection_)
        return true;
    // Through XWayland a grab takes keys only while an X window has the focus: on a Wayland
    // desktop there are no global hot keys to have.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || qgetenv("XDG_SESSION_TYPE") == "wayland"
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    int screenNumber = 0;
    platform::x11::Connection owned = platform::x11::connectDisplay({}, &screenNumber);
    const xcb_screen_t* screen = owned ? platform::x11::screenOf(owned.get(), screenNumber) : nullptr;
    if (!screen)
        return false;
    // The connection moves into connection_ only once a screen has been found.
    xcb_connection_t* c = owned.release();
    connection_ = c;
    root_ = screen->root;
    // The masks are read once here and kept for the life of this connection; 0 means the key is
    // mapped to no modifier.
    altMask_ = modifierBitOf(c, keycodesFor(c, {kKeysymAltL, kKeysymAltR}));
    superMask_ = modifierBitOf(c, keycodesFor(c, {kKeysymSuperL, kKeysymSuperR}));
    numLockMask_ = modifierBitOf(c, keycodesFor(c, {kKeysymNumLock}));
    // The notifier fires when the socket is readable; readEvents then drains everything queued.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11HotKeys::readEvents);
    return true;
#else
    return false;
#endif
}

void X11HotKeys::closeIfIdle()
{
#ifdef VANTILE_HAVE_XINPUT
    // Anything still installed or grabbed keeps the connection; a later install or registration
    // reopens it through open().
    if (!connection_ || !handlers_.empty() || !grabs_.empty())
        return;
    notifier_.reset();
    xcb_disconnect(connection_);
    connection_ = nullptr;
#endif
}

std::int32_t X11HotKeys::installHandler(platform::HotKeyHandler handler, std::uint64_t* handlerRef)
{
    if (!open())
        return platform::kHotKeyUnavailable;
    *handlerRef = next_++;
    handlers_[*handlerRef] = std::move(handler);
    return 0;
}

void X11HotKeys::removeHandler(std::uint64_t handlerRef)
{
    // Removing the last handler while keys are still grabbed keeps the connection open.
    handlers_.erase(handlerRef);
    closeIfIdle();
}

std::vector<std::uint16_t> X11HotKeys::lockVariants(std::uint16_t mask) const
{
    // Caps Lock and Num Lock change the modifier state the server compares with a grab.
    std::vector<std::uint16_t> masks{mask};
#ifdef VANTILE_HAVE_XINPUT
    // Example: mask 12 (Control and Mod1) with Num Lock on Mod2 (16) gives 12, 14, 28 and 30;
    // without a Num Lock bit only 12 and 14.
    masks.push_back(std::uint16_t(mask | XCB_MOD_MASK_LOCK));
    if (numLockMask_) {
        masks.push_back(std::uint16_t(mask | numLockMask_));
        masks.push_back(std::uint16_t(mask | numLockMask_ | XCB_MOD_MASK_LOCK));
    }
#endif
    return masks;
}

std::int32_t X11HotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, platform::HotKeyID id,
                                        std::uint64_t* hotKeyRef)
{
#ifdef VANTILE_HAVE_XINPUT
    if (!open())
        return platform::kHotKeyUnavailable;
    const std::uint32_t keysym = keysymFor(keyCode);
    // A key code without a keysym, or a keysym no keycode produces, leaves codes empty.
    const std::vector<std::uint8_t> codes = keysym ? keycodesFor(connection_, {keysym}) : std::vector<std::uint8_t>{};
    if (codes.empty())
        return platform::kHotKeyUnavailable;
    std::uint16_t mask = 0;
    if (modifiers & platform::kHotKeyControl)
        mask |= XCB_MOD_MASK_CONTROL;
    // Option and Command can only be expressed when Alt or Super is mapped to a modifier;
    // otherwise the registration fails rather than grabbing a looser combination.
    if (modifiers & platform::kHotKeyOption) {
        if (!altMask_)
            return platform::kHotKeyUnavailable;
        mask |= altMask_;
    }
    if (modifiers & platform::kHotKeyCommand) {
        if (!superMask_)
            return platform::kHotKeyUnavailable;
        mask |= superMask_;
    }
    // Only the first keycode that produces the keysym is grabbed.
    Grab grab{codes.front(), mask, {}, id};
    // Each variant is checked: another client may hold only one of them.
    for (std::uint16_t variant : lockVariants(mask)) {
        // The checked request with xcb_request_check waits for the server's answer, so a grab held
        // by another client shows up here as an error.
        xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, 1, root_, variant, grab.keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            std::free(error);
            // Only the variants already pushed into grab.variants are released, undoing a partial
            // grab; the flush sends those ungrabs now since no other request follows.
            ungrab(grab);
            xcb_flush(connection_);
            return platform::kHotKeyExists;
        }
        grab.variants.push_back(variant);
    }
    *hotKeyRef = next_++;
    grabs_[*hotKeyRef] = std::move(grab);
    return 0;
#else
    (void)keyCode;
    (void)modifiers;
    (void)id;
    (void)hotKeyRef;
    return platform::kHotKeyUnavailable;
#endif
}

void X11HotKeys::ungrab(const Grab& grab)
{
#ifdef VANTILE_HAVE_XINPUT
    // After a connection error connection_ is null and the grabs went with the connection.
    if (!connection_)
        return;
    for (std::uint16_t variant : grab.variants)
        xcb_ungrab_key(connection_, grab.keycode, root_, variant);
    xcb_flush(connection_);
#else
    (void)grab;
#endif
}

void X11HotKeys::unregisterHotKey(std::uint64_t hotKeyRef)
{
    auto it = grabs_.find(hotKeyRef);
    // An unknown ref is ignored.
    if (it == grabs_.end())
        return;
    ungrab(it->second);
    grabs_.erase(it);
    closeIfIdle();
}

void X11HotKeys::readEvents()
{
#ifdef VANTILE_HAVE_XINPUT
    if (!connection_)
        return;
    std::vector<platform::HotKeyID> pressed;
    const std::uint16_t locks = std::uint16_t(XCB_MOD_MASK_LOCK | numLockMask_);
    // Every queued event is drained in one pass, since the notifier may not fire again for events
    // xcb has already read.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client; masking it compares the event type
        // alone.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
            auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (type == XCB_KEY_RELEASE) {
                releasedAt_[key->detail] = key->time;
                down_[key->detail] = false;
            } else {
                const auto released = releasedAt_.find(key->detail);
                // A press counts as a repeat while the key is still down or when it carries its
                // last release's time: release at 5000 then press at 5000 is a repeat, a press at
                // 5200 is new.
                const bool repeat = down_[key->detail]
                    || (released != releasedAt_.end() && released->second == key->time);
                down_[key->detail] = true;
                if (!repeat)
                    for (const auto& [ref, grab] : grabs_)
                        if (grab.keycode == key->detail && grab.modifiers == (key->state & ~locks & 0xff))
                            pressed.push_back(grab.id);
            }
        }
        std::free(event);
    }
    // On a connection error the grabs and connection are dropped but handlers_ stays, so a later
    // registration opens a new connection; presses read in this pass are not delivered.
    if (xcb_connection_has_error(connection_)) {
        grabs_.clear();
        notifier_.reset();
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    for (const platform::HotKeyID& id : pressed) {
        // Each id goes to a copy of the handlers, so a handler may remove itself or another during
        // the call.
        auto handlers = handlers_;
        for (auto& [ref, handler] : handlers)
            handler(id);
    }
#endif
}

} // namespace vantile
