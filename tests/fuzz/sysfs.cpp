// A sysfs tree as the kernel may show it: DRM connectors (status, EDID, DDC bus) and backlight
// devices (type, levels, parent). Each input lays out a fake tree in a temporary folder.
#include "fuzz_check.h"

#include "platform/linuxhw/backlight_sysfs.h"
#include "platform/edid_facts.h"
#include "platform/linuxhw/drm_connectors.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <unistd.h>

using namespace vantile::platform::linuxhw;
namespace fs = std::filesystem;

namespace {

// This is the root of the fake tree. It is made once per process and is emptied and laid out
// afresh for each input.
fs::path* top;

// A folder or file name: one of the usual ones, or any text that can be one.
std::string name(vantile::fuzz::Bytes& in, std::initializer_list<const char*> usual)
{
    // Any pick past the last usual name gives free text instead.
    const auto pick = std::size_t(in.between(0, std::int64_t(usual.size())));
    if (pick < usual.size())
        return usual.begin()[pick];
    std::string text = in.text(12);
    // A name is one path component, so slashes and NULs go. An empty name, "." or ".." would point
    // at the folder itself or its parent, so "x" is used in their place.
    std::erase_if(text, [](char c) { return c == '/' || c == '\0'; });
    return text.empty() || text == "." || text == ".." ? std::string("x") : text;
}

void write(const fs::path& file, const std::string& text)
{
    // If the file cannot be opened, nothing is written. The temporary stream closes at the end of
    // the statement.
    std::ofstream(file, std::ios::binary) << text;
}

std::string value(vantile::fuzz::Bytes& in, std::initializer_list<const char*> usual)
{
    const auto pick = std::size_t(in.between(0, std::int64_t(usual.size())));
    // File contents are chosen the same way as names, with free text of up to 24 bytes.
    return pick < usual.size() ? std::string(usual.begin()[pick]) : in.text(24);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The process id keeps fuzzing processes that run side by side from sharing one tree.
    top = new fs::path(fs::temp_directory_path() / ("vantile-fuzz-sysfs-" + std::to_string(::getpid())));
    std::atexit([] {
        std::error_code error;
        // The error_code form keeps a failed removal from throwing during exit.
        fs::remove_all(*top, error);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantile::fuzz::Bytes in(data, size);
    std::error_code error;
    // This clears the previous input's tree. The error is ignored when there is nothing to remove.
    fs::remove_all(*top, error);
    const fs::path drm = *top / "class" / "drm", backlight = *top / "class" / "backlight", devices = *top / "devices";
    fs::create_directories(drm);
    fs::create_directories(backlight);
    // These are the targets of the device links. The i2c names used for ddc links are never
    // created, so those links dangle.
    fs::create_directories(devices / "pci0");
    fs::create_directories(devices / "pci1");
    fs::create_directories(devices / "platform");
    for (auto n = in.between(0, 5); n > 0; --n) {
        const std::string entry = name(in, {"card0", "card1", "card0-eDP-1", "card0-DP-1", "card1-HDMI-A-1", "card0-LVDS-1"});
        const fs::path folder = drm / entry;
        // Drawing the same name twice reuses the folder and rewrites its files. A name the
        // filesystem refuses skips the entry.
        fs::create_directories(folder, error);
        if (error)
            continue;
        fs::create_directory_symlink(devices / name(in, {"pci0", "pci1"}), folder / "device", error);
        write(folder / "status", value(in, {"connected\n", "disconnected\n", "connected \n"}));
        if (in.flag())
            write(folder / "edid", in.text(300));
        if (in.flag())
            fs::create_directory_symlink(devices / name(in, {"i2c-3", "i2c-12", "i2c-"}), folder / "ddc", error);
        for (auto i = in.between(0, 2); i > 0; --i)
            fs::create_directories(folder / name(in, {"i2c-5", "i2c-7", "i2c-0x1"}), error);
    }
    for (auto n = in.between(0, 3); n > 0; --n) {
        const fs::path folder = backlight / name(in, {"intel_backlight", "acpi_video0", "amdgpu_bl1"});
        fs::create_directories(folder, error);
        if (error)
            continue;
        write(folder / "type", value(in, {"raw\n", "firmware\n", "platform\n"}));
        // A maximum of zero or of the largest 32-bit value is offered on purpose, to exercise the
        // level's bounds below.
        write(folder / "max_brightness", value(in, {"255\n", "0\n", "4294967295\n", "96000\n"}));
        write(folder / "actual_brightness", value(in, {"128\n", "0\n", "4294967295\n", "300\n"}));
        const std::string parent = name(in, {"pci0", "pci1", "platform"});
        fs::create_directory_symlink(devices / parent, folder / "device", error);
    }

    // Connected connectors only, each once, by card and then by name.
    const std::vector<DrmConnector> connectors = connectedConnectors(*top);
    // The list is sorted by card and then by name, so a repeated name would sit next to itself.
    // Checking neighbours is enough.
    for (std::size_t i = 0; i < connectors.size(); ++i) {
        const DrmConnector& c = connectors[i];
        FUZZ_CHECK(c.name.starts_with("card") && c.name.ends_with("-" + c.connector) && !c.connector.empty());
        // An edid file may hold up to 300 bytes, but a connector's EDID may not exceed
        // kEdidLargest.
        FUZZ_CHECK(c.edid.size() <= vantile::platform::kEdidLargest);
        if (i > 0)
            FUZZ_CHECK(connectors[i - 1].name != c.name);
    }
    const BacklightSysfs sysfs(*top);
    if (const std::optional<BacklightDevice> device = sysfs.builtInDevice()) {
        // The chosen device must sit directly under class/backlight.
        FUZZ_CHECK(device->path == backlight / device->name);
        // The check requires a built-in device's maximum brightness to be readable.
        FUZZ_CHECK(sysfs.maxBrightness(*device).has_value());
        // A level is a fraction of the whole, whatever the driver reports.
        if (const std::optional<double> level = sysfs.level(*device))
            FUZZ_CHECK(std::isfinite(*level) && *level >= 0 && *level <= 1);
    }
    return 0;
}
