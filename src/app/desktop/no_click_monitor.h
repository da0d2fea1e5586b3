#pragma once

#include "platform/shell_services.h"

#include <cstdint>
#include <functional>

namespace vantile {

// Desktops without a way to see other applications' clicks: the panel then hides through its
// own controls and the status item only.
class NoClickMonitor final : public platform::GlobalClickMonitor {
public:
    std::uint64_t install(std::function<void(const platform::ClickEvent&)> handler) override;
    void remove(std::uint64_t token) override;
};

} // namespace vantile
