#pragma once

#include "display/native_mode_entry.h"
#include "platform/display_services.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantile::NativeHiDPIModes {

using platform::DisplayID;

// The window server's private mode table entry points, all of them or none.
class API {
public:
    // Loaded once per platform; absent when the library or any of the names is missing.
    static const API* shared();

    std::optional<Entry> entry(DisplayID display, std::int32_t index) const;
    // Selects a table mode by number inside an open display configuration.
    std::int32_t configureMode(platform::ConfigRef config, DisplayID display, std::int32_t number) const
    {
        return modes_->configureMode(config, display, number);
    }
    platform::WindowServerModes& modes() const { return *modes_; }

private:
    explicit API(platform::WindowServerModes& modes) : modes_(&modes) { }
    platform::WindowServerModes* modes_;
};

struct Table {
    std::vector<Entry> entries;
    Entry current;
};

std::optional<Table> table(DisplayID display, const platform::ModeRef& quartz);
std::optional<Entry> active(DisplayID display, const platform::ModeRef& quartz);

} // namespace vantile::NativeHiDPIModes
