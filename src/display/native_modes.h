#pragma once

#include "platform/display_services.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vantile::NativeHiDPIModes {

using platform::DisplayID;

struct Entry {
    std::int32_t number = 0;
    std::uint32_t flags = 0;
    int width = 0;
    int height = 0;
    int scale = 1;
    double hz = 0;

    bool operator==(const Entry&) const = default;
    // Whether this entry describes the given public mode.
    bool agrees(const platform::DisplayMode& quartz) const;
    // A 2x entry that is valid, shown, and flagged as usable by either bit of 0x200002.
    bool isSupplemental() const;
};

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
