/*
 * Builds a sysfs-like tree under a temporary folder: real folders sit under devices/, and
 * class/drm and class/backlight hold relative links to them. addCard() must come before
 * addConnector(), and before any backlight whose parent names that card. Both resolve
 * class/drm/cardN with canonical(), which throws when the link is missing.
 */
#include "support/fake_sysfs.h"

#include <fstream>
#include <stdexcept>

namespace vantile::test {
namespace {

namespace fs = std::filesystem;

void link(const fs::path& target, const fs::path& at)
{
    fs::create_directories(at.parent_path());
    // The target is made relative to the link's folder, so links still resolve when the tree is
    // reached through another path.
    fs::create_directory_symlink(fs::relative(target, at.parent_path()), at);
}

void writeAttribute(const fs::path& file, const std::string& text)
{
    writeFile(file, text + "\n");
}

} // namespace

// The class link resolves to devices/pci0000:00/<pci>/drm/cardN; two folders up is the PCI device.
fs::path FakeSysfs::cardDevice(int card) const
{
    const fs::path node = fs::canonical(root() / "class" / "drm" / ("card" + std::to_string(card)));
    return node.parent_path().parent_path();
}

void FakeSysfs::addCard(int card, const std::string& pci)
{
    const std::string name = "card" + std::to_string(card);
    const fs::path device = root() / "devices" / "pci0000:00" / pci;
    const fs::path node = device / "drm" / name;
    fs::create_directories(node);
    link(device, node / "device");
    link(node, root() / "class" / "drm" / name);
}

void FakeSysfs::addConnector(int card, const std::string& connector)
{
    const std::string card_ = "card" + std::to_string(card);
    const fs::path node = fs::canonical(root() / "class" / "drm" / card_) / (card_ + "-" + connector);
    fs::create_directories(node);
    writeAttribute(node / "status", "connected");
    link(node, root() / "class" / "drm" / (card_ + "-" + connector));
}

void FakeSysfs::addBacklight(const std::string& name, const std::string& type, const std::string& parent,
                             std::uint32_t max, std::uint32_t actual, bool writable)
{
    fs::path parentDevice;
    // A parent starting with "card" and without a dash names a card, one with a dash a connector,
    // and anything else a path under devices/. So "card0" resolves through cardDevice(0), while
    // "card0-eDP-1" gives that connector's folder. An empty parent puts the device under
    // devices/virtual with no device link.
    if (parent.rfind("card", 0) == 0 && parent.find('-') == std::string::npos)
        parentDevice = cardDevice(std::stoi(parent.substr(4)));
    else if (parent.rfind("card", 0) == 0)
        parentDevice = fs::canonical(root() / "class" / "drm" / parent);
    else if (!parent.empty())
        fs::create_directories(parentDevice = root() / "devices" / parent);
    const fs::path node = (parentDevice.empty() ? root() / "devices" / "virtual" : parentDevice) / "backlight" / name;
    fs::create_directories(node);
    if (!parentDevice.empty())
        link(parentDevice, node / "device");
    writeAttribute(node / "type", type);
    writeAttribute(node / "max_brightness", std::to_string(max));
    writeAttribute(node / "actual_brightness", std::to_string(actual));
    if (writable)
        writeAttribute(node / "brightness", std::to_string(actual));
    link(node, backlight(name));
}

std::string FakeSysfs::attribute(const std::string& backlight, const std::string& name) const
{
    std::string text = readFile(this->backlight(backlight) / name);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

} // namespace vantile::test
