#pragma once

#include "support/temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vantile::test {

// A sysfs tree in a temporary folder, laid out as the kernel lays out graphics cards, their
// connectors and backlight devices: the devices under devices/, the class folders of links.
class FakeSysfs {
public:
    const std::filesystem::path& root() const { return dir_.path(); }

    // cardN on the PCI device `pci` ("0000:00:02.0").
    void addCard(int card, const std::string& pci);
    // "card0-eDP-1" for connector "eDP-1" of card 0.
    void addConnector(int card, const std::string& connector);
    // A device of the backlight class. `parent` is a path below devices/ (empty: none), the
    // name of a card ("card0": its PCI device) or of a connector ("card0-eDP-1"). Without
    // `writable` the brightness attribute is left out: nothing in a temporary folder is closed to
    // root, and the writability test sees a missing attribute as it sees a closed one.
    void addBacklight(const std::string& name, const std::string& type, const std::string& parent,
                      std::uint32_t max, std::uint32_t actual, bool writable = false);

    std::filesystem::path backlight(const std::string& name) const { return root() / "class" / "backlight" / name; }
    // The attribute's first line, without its line end.
    std::string attribute(const std::string& backlight, const std::string& name) const;

private:
    std::filesystem::path cardDevice(int card) const;
    TempDir dir_;
};

} // namespace vantile::test
