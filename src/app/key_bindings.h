#pragma once

#include "async/weak_guard.h"
#include "platform/global_hot_keys.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantile {

// The three system-wide shortcuts: Control-Option-Command with D toggles the menu panel, with
// the Up and Down arrows it steps the brightness of the display under the pointer.
// Main thread only.
class KeyBindings {
public:
    static constexpr std::uint32_t kModifiers =
        platform::kHotKeyControl | platform::kHotKeyOption | platform::kHotKeyCommand;
    static constexpr std::uint32_t kSignature = std::uint32_t('O') << 24 | std::uint32_t('V') << 16
        | std::uint32_t('R') << 8 | std::uint32_t('1');
    static constexpr std::uint32_t kToggleMenu = 1;
    static constexpr std::uint32_t kBrightnessUp = 2;
    static constexpr std::uint32_t kBrightnessDown = 3;

    // action runs on a later turn of the main thread with the pressed key's identifier.
    KeyBindings(platform::GlobalHotKeys& keys, std::function<void(std::uint32_t)> action);
    ~KeyBindings();
    KeyBindings(const KeyBindings&) = delete;
    KeyBindings& operator=(const KeyBindings&) = delete;

    // 0 when the handler and all three keys are registered; otherwise the desktop's status
    // (platform::kHotKeyUnavailable where it has no global hot keys) and nothing stays registered.
    std::int32_t enable();
    // Unregisters every key, in registration order, then the handler.
    void disable();

    const std::optional<std::uint64_t>& handler() const { return handler_; }
    const std::vector<std::uint64_t>& registered() const { return registered_; }

    const std::function<void(std::uint32_t)> action;

private:
    std::int32_t handle(const std::optional<platform::HotKeyID>& pressed);

    platform::GlobalHotKeys& keys_;
    std::optional<std::uint64_t> handler_;
    std::vector<std::uint64_t> registered_;
    async::Lifetime lifetime_;
};

} // namespace vantile
