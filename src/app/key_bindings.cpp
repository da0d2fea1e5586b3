/*
 * Registers the three bindings with the hot-key service under one handler and turns their presses
 * into calls of action on a later turn. enable installs the handler first, then registers each
 * binding, undoing everything at the first failure; disable releases in that same state. handle
 * checks the signature and spawns a task; both the handler and the task hold a lifetime guard, so
 * presses that arrive after destruction do nothing.
 */
#include "app/key_bindings.h"

#include "async/task.h"

namespace vantile {
namespace {

struct Binding {
    std::uint32_t id;
    std::uint32_t keyCode;
};
constexpr Binding kBindings[] = {
    {KeyBindings::kToggleMenu, platform::kKeyCodeD},
    {KeyBindings::kBrightnessUp, platform::kKeyCodeUpArrow},
    {KeyBindings::kBrightnessDown, platform::kKeyCodeDownArrow},
};

} // namespace

KeyBindings::KeyBindings(platform::GlobalHotKeys& keys, std::function<void(std::uint32_t)> act)
    : action(std::move(act))
    , keys_(keys)
{
}

KeyBindings::~KeyBindings()
{
    disable();
}

std::int32_t KeyBindings::enable()
{
    std::uint64_t handlerRef = 0;
    // Once this object is gone the guard is empty and presses are reported as not handled.
    auto onPress = [this, guard = lifetime_.guard()](const std::optional<platform::HotKeyID>& pressed) {
        return guard ? handle(pressed) : platform::kEventNotHandled;
    };
    if (const std::int32_t status = keys_.installHandler(onPress, &handlerRef); status != 0)
        return status;
    handler_ = handlerRef;
    for (const Binding& binding : kBindings) {
        std::uint64_t ref = 0;
        const std::int32_t status =
            keys_.registerHotKey(binding.keyCode, kModifiers, platform::HotKeyID{kSignature, binding.id}, &ref);
        // A zero ref with status 0 counts as failure too, reported as unavailable.
        if (status != 0 || ref == 0) {
            // Undoes the handler and every key registered before this one.
            disable();
            return status != 0 ? status : platform::kHotKeyUnavailable;
        }
        registered_.push_back(ref);
    }
    return 0;
}

void KeyBindings::disable()
{
    for (std::uint64_t ref : registered_)
        keys_.unregisterHotKey(ref);
    registered_.clear();
    if (handler_) {
        keys_.removeHandler(*handler_);
        handler_.reset();
    }
}

std::int32_t KeyBindings::handle(const std::optional<platform::HotKeyID>& pressed)
{
    // Presses under another signature are left not handled for other handlers to take.
    if (!pressed || pressed->signature != kSignature)
        return platform::kEventNotHandled;
    // The press is answered at once; the action runs on a later turn.
    const std::uint32_t id = pressed->id;
    // The guard is checked again inside the task, since this object may be destroyed before it
    // runs.
    async::spawn([this, guard = lifetime_.guard(), id]() -> async::Task<> {
        if (guard && action)
            action(id);
        co_return;
    });
    return platform::kEventHandled;
}

} // namespace vantile
