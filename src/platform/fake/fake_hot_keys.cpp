/*
 * Fakes the desktop's hot-key service: registrations and handlers live in maps keyed by refs from
 * one counter starting at 1, and a test press finds the registration and hands its id to every
 * handler. Each call is logged first, failing or not.
 */
#include "platform/fake/shell_fakes.h"

#include <string>

namespace vantile::platform::fake {

std::int32_t FakeHotKeys::installHandler(HotKeyHandler handler, std::uint64_t* handlerRef)
{
    log.push_back("handler");
    // A refused install leaves *handlerRef untouched.
    if (handlerStatus != 0)
        return handlerStatus;
    *handlerRef = next_++;
    handlers_[*handlerRef] = std::move(handler);
    return 0;
}

void FakeHotKeys::removeHandler(std::uint64_t handlerRef)
{
    log.push_back("remove");
    handlers_.erase(handlerRef);
}

std::int32_t FakeHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                         std::uint64_t* hotKeyRef)
{
    log.push_back("register " + std::to_string(keyCode));
    // A taken key code refuses every modifier combination.
    if (taken.count(keyCode))
        return kHotKeyExists;
    for (const auto& [ref, r] : registered)
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return kHotKeyExists;
    *hotKeyRef = next_++;
    registered[*hotKeyRef] = Registration{keyCode, modifiers, id};
    return 0;
}

void FakeHotKeys::unregisterHotKey(std::uint64_t hotKeyRef)
{
    auto it = registered.find(hotKeyRef);
    // An unknown ref logs "?" and changes nothing.
    log.push_back("unregister " + (it == registered.end() ? std::string("?") : std::to_string(it->second.keyCode)));
    if (it != registered.end())
        registered.erase(it);
}

std::int32_t FakeHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers)
{
    for (const auto& [ref, r] : registered)
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return deliver(r.id);
    return kEventNotHandled;
}

std::int32_t FakeHotKeys::deliver(const std::optional<HotKeyID>& pressed)
{
    std::int32_t status = kEventNotHandled;
    // Handlers run in ref order on a copy, so one may remove another mid-delivery; only the last
    // status survives.
    auto handlers = handlers_;
    for (auto& [ref, handler] : handlers)
        status = handler(pressed);
    return status;
}

} // namespace vantile::platform::fake
