#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace vantile::platform {

// A hot key's identity as each press reports it: the registering application's four-character
// signature and its own number for the key.
struct HotKeyID {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
};

// Modifier bits of a hot key. On an X11 desktop Command is the Super key and Option is Alt.
inline constexpr std::uint32_t kHotKeyCommand = 0x0100;
inline constexpr std::uint32_t kHotKeyOption = 0x0800;
inline constexpr std::uint32_t kHotKeyControl = 0x1000;

// Virtual key codes of the keys the application binds.
inline constexpr std::uint32_t kKeyCodeD = 2;
inline constexpr std::uint32_t kKeyCodeDownArrow = 125;
inline constexpr std::uint32_t kKeyCodeUpArrow = 126;

// What a handler answers for a press.
inline constexpr std::int32_t kEventHandled = 0;
inline constexpr std::int32_t kEventNotHandled = -9874;
// Registration statuses.
inline constexpr std::int32_t kHotKeyExists = -9878;
inline constexpr std::int32_t kHotKeyUnavailable = -9879;

// Called on the main thread for every press of a registered hot key; none when the press
// carried no readable hot-key identity.
using HotKeyHandler = std::function<std::int32_t(const std::optional<HotKeyID>& pressed)>;

// System-wide key combinations that reach the application whichever window has the focus.
// Statuses are 0 on success. Main thread only.
class GlobalHotKeys {
public:
    virtual ~GlobalHotKeys() = default;
    virtual std::int32_t installHandler(HotKeyHandler handler, std::uint64_t* handlerRef) = 0;
    virtual void removeHandler(std::uint64_t handlerRef) = 0;
    virtual std::int32_t registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                        std::uint64_t* hotKeyRef) = 0;
    virtual void unregisterHotKey(std::uint64_t hotKeyRef) = 0;
};

} // namespace vantile::platform
