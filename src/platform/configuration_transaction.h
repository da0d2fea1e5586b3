#pragma once

#include "platform/display_enabling.h"
#include "platform/display_services.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vantile::platform {

// The bookkeeping every real platform's configurator shares: open configurations and their
// settings by display, the scopes a completion may have, and the reconfiguration callbacks. A
// platform says how completed settings are applied and how it watches its server. Switching a
// display off or on is one more setting of an open configuration.
template <typename Pending>
class ConfigurationTransaction : public DisplayConfigurator, public DisplayEnabling {
public:
    using Settings = std::map<DisplayID, Pending>;

    std::int32_t begin(ConfigRef* config) final
    {
        if (!config)
            return kIllegalArgument;
        std::lock_guard guard(transactionMutex_);
        config->handle = nextHandle_++;
        open_[config->handle];
        return kSuccess;
    }

    std::int32_t cancel(ConfigRef config) final
    {
        std::lock_guard guard(transactionMutex_);
        return open_.erase(config.handle) ? kSuccess : kIllegalArgument;
    }

    std::int32_t complete(ConfigRef config, std::int32_t scope) final
    {
        Settings settings;
        {
            std::lock_guard guard(transactionMutex_);
            auto it = open_.find(config.handle);
            if (it == open_.end())
                return kIllegalArgument;
            settings = std::move(it->second);
            open_.erase(it);
        }
        if (scope != configscope::kApplicationOnly && scope != configscope::kLoginSession)
            return kIllegalArgument;
        return completeSettings(std::move(settings), scope);
    }

    std::int32_t configureEnabled(ConfigRef config, DisplayID display, std::int32_t enabled) final
    {
        return edit(config, display, [&](Pending& p) { p.enabled = enabled != 0; });
    }

    std::int32_t addReconfigurationCallback(ReconfigurationCallback callback, std::uint64_t* token) final
    {
        if (!callback || !token)
            return kIllegalArgument;
        std::lock_guard guard(transactionMutex_);
        watch();
        *token = nextToken_++;
        callbacks_[*token] = std::move(callback);
        return kSuccess;
    }

    std::int32_t removeReconfigurationCallback(std::uint64_t token) final
    {
        std::lock_guard guard(transactionMutex_);
        return callbacks_.erase(token) ? kSuccess : kIllegalArgument;
    }

protected:
    // Changes the settings of `display` in an open configuration; kIllegalArgument when it is
    // not open.
    template <typename Edit>
    std::int32_t edit(ConfigRef config, DisplayID display, Edit&& change)
    {
        std::lock_guard guard(transactionMutex_);
        auto it = open_.find(config.handle);
        if (it == open_.end())
            return kIllegalArgument;
        change(it->second[display]);
        return kSuccess;
    }

    bool isOpen(ConfigRef config)
    {
        std::lock_guard guard(transactionMutex_);
        return open_.contains(config.handle);
    }

    // Applies the settings of a completed configuration in a scope of configscope.
    virtual std::int32_t completeSettings(Settings settings, std::int32_t scope) = 0;
    // With a callback about to be added: starts watching the server's changes unless it does.
    virtual void watch() = 0;

    // Tells every callback of the changes, flags by display; a callback may add or remove
    // callbacks.
    void notify(const std::map<DisplayID, std::uint32_t>& changes)
    {
        for (const auto& [display, flags] : changes) {
            std::vector<std::uint64_t> tokens;
            {
                std::lock_guard guard(transactionMutex_);
                for (const auto& entry : callbacks_)
                    tokens.push_back(entry.first);
            }
            for (std::uint64_t token : tokens) {
                ReconfigurationCallback callback;
                {
                    std::lock_guard guard(transactionMutex_);
                    auto it = callbacks_.find(token);
                    if (it == callbacks_.end())
                        continue;
                    callback = it->second;
                }
                callback(display, flags);
            }
        }
    }

private:
    std::mutex transactionMutex_;
    std::map<std::uint64_t, Settings> open_;
    std::uint64_t nextHandle_ = 1;
    std::map<std::uint64_t, ReconfigurationCallback> callbacks_;
    std::uint64_t nextToken_ = 1;
};

} // namespace vantile::platform
