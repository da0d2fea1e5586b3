/*
 * Provides the virtual-display object protocol on X11 by adding virtual screens to the server.
 * Descriptor, settings and mode objects only record what they are given; makeDisplay copies the
 * descriptor into a display object, whose applySettings turns one mode into a virtual screen after
 * the guardian link takes a hold on the screen's name atom. The display's destructor removes the
 * screen it added and releases the hold. Classes and selectors are answered from a fixed table,
 * and none exists when the connection reports no virtual-screens atom.
 */
#include "platform/x11/x11_virtual_displays.h"

#include "platform/desktop/guardian_link.h"
#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_guardian.h"
#include "platform/x11/x11_virtual_screens.h"
#include "platform/x11/xcb_support.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace vantile::platform::x11 {
namespace {

// The selectors each class answers to, matching the setters and methods the objects below
// implement.
const std::map<std::string, std::set<std::string>>& virtualSelectors()
{
    static const std::map<std::string, std::set<std::string>> table{
        {VirtualDisplayClasses::kDescriptorClass,
         {"setName:", "setVendorID:", "setProductID:", "setSerialNum:", "setSerialNumber:", "setMaxPixelsWide:",
          "setMaxPixelsHigh:", "setSizeInMillimeters:", "setWhitePoint:", "setRedPrimary:", "setGreenPrimary:",
          "setBluePrimary:", "setQueue:"}},
        {VirtualDisplayClasses::kSettingsClass, {"setHiDPI:", "setModes:"}},
        {VirtualDisplayClasses::kModeClass, {"initWithWidth:height:refreshRate:"}},
        {VirtualDisplayClasses::kDisplayClass, {"initWithDescriptor:", "applySettings:", "displayID"}},
    };
    return table;
}

// What the descriptor was given; the colours are those every virtual screen reports.
class MonitorDescriptor final : public VirtualDescriptor {
public:
    void setName(const std::string& value) override { name = value; }
    void setVendorID(std::uint32_t value) override { vendor = value; }
    void setProductID(std::uint32_t value) override { product = value; }
    void setSerialNum(std::uint32_t value) override { serial = value; }
    // Both serial setters write the same field; the later call wins.
    void setSerialNumber(std::uint32_t value) override { serial = value; }
    void setMaxPixelsWide(std::uint32_t value) override { maxWide = value; }
    void setMaxPixelsHigh(std::uint32_t value) override { maxHigh = value; }
    void setSizeInMillimeters(double width, double height) override
    {
        mmWidth = width;
        mmHeight = height;
    }
    void setWhitePoint(double, double) override { }
    void setRedPrimary(double, double) override { }
    void setGreenPrimary(double, double) override { }
    void setBluePrimary(double, double) override { }
    void setQueue(CallbackQueue) override { }

    std::string name;
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    std::uint32_t serial = 0;
    std::uint32_t maxWide = 0;
    std::uint32_t maxHigh = 0;
    double mmWidth = 0;
    double mmHeight = 0;
};

class MonitorMode final : public VirtualMode {
public:
    // Keeps only the size; makeMode drops the refresh rate.
    MonitorMode(std::uint32_t w, std::uint32_t h) : width(w), height(h) { }
    const std::uint32_t width;
    const std::uint32_t height;
};

class MonitorSettings final : public VirtualSettings {
public:
    // Any nonzero value turns HiDPI on, which doubles the size checked against the descriptor's
    // limits.
    void setHiDPI(std::uint32_t value) override { hiDPI = value != 0; }
    void setModes(const std::vector<std::shared_ptr<VirtualMode>>& value) override { modes = value; }

    bool hiDPI = false;
    std::vector<std::shared_ptr<VirtualMode>> modes;
};

class MonitorDisplay final : public VirtualDisplayObject {
public:
    MonitorDisplay(RandrConnection& connection, GuardianLink& guardian, const MonitorDescriptor& descriptor)
        : connection_(connection)
        , guardian_(guardian)
        , descriptor_(descriptor)
    {
    }

    ~MonitorDisplay() override
    {
        // Nothing to undo unless applySettings succeeded; the screen is removed before the hold on
        // its name is released, the reverse of how they were made.
        if (!atom_)
            return;
        removeVirtualScreen(connection_, atom_);
        guardian_.release(kMonitorKind, atom_);
    }

    bool applySettings(const VirtualSettings& given) override
    {
        const auto* settings = dynamic_cast<const MonitorSettings*>(&given);
        // A display applies settings once: after a success, or with other than exactly one mode,
        // it refuses.
        if (atom_ || !settings || settings->modes.size() != 1)
            return false;
        const auto* mode = dynamic_cast<const MonitorMode*>(settings->modes.front().get());
        const std::uint32_t scale = settings->hiDPI ? 2 : 1;
        // Sides run from 1 to 32767, and the scaled size must fit the descriptor's maximum:
        // 1920×1080 at HiDPI needs at least 3840×2160, and a descriptor whose maximum was never
        // set refuses every mode.
        if (!mode || mode->width == 0 || mode->height == 0 || mode->width > 32767 || mode->height > 32767
            || mode->width * scale > descriptor_.maxWide || mode->height * scale > descriptor_.maxHigh)
            return false;
        const std::uint32_t atom = nameAtom();
        // The guardian holds the atom before the screen exists, and the hold is dropped again if
        // adding fails, so no hold outlives a failed attempt.
        if (!atom || !guardian_.hold(kMonitorKind, atom))
            return false;
        const VirtualScreenRecord record{atom, descriptor_.vendor, descriptor_.product, descriptor_.serial,
                                         settings->hiDPI};
        // Millimetres are rounded to whole numbers: 527.6 becomes 528.
        if (!addVirtualScreen(connection_, atom, record, int(mode->width), int(mode->height),
                              int(std::lround(descriptor_.mmWidth)), int(std::lround(descriptor_.mmHeight)))) {
            guardian_.release(kMonitorKind, atom);
            return false;
        }
        // Set only on success, which is what arms the destructor and displayID.
        atom_ = atom;
        return true;
    }

    // 0 until settings are applied.
    DisplayID displayID() override { return atom_ ? virtualScreenID(atom_) : 0; }

private:
    // The atom of the descriptor's name, or of the first numbered name no monitor or output has;
    // 0 when the server gives none.
    std::uint32_t nameAtom()
    {
        const std::string base = descriptor_.name.empty() ? std::string("Virtual") : descriptor_.name;
        std::string name = base;
        // Tries the base name, then base 2, base 3 and so on: with "Virtual" and "Virtual 2"
        // taken, the screen is named "Virtual 3".
        for (int number = 2; monitorNameTaken(connection_, name); ++number)
            name = base + " " + std::to_string(number);
        auto lock = connection_.lock();
        xcb_connection_t* c = connection_.raw();
        // Interned with only_if_exists 0, so the server creates the atom; the length field is 16
        // bits, so a longer name is cut at 65535 bytes. The connection's lock is held only for
        // this request.
        auto atom = reply(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::min<std::size_t>(name.size(), 0xFFFF)),
                                                     name.c_str()),
                                  nullptr));
        return atom ? atom->atom : 0;
    }

    RandrConnection& connection_;
    GuardianLink& guardian_;
    const MonitorDescriptor descriptor_;
    std::uint32_t atom_ = 0;
};

} // namespace

bool X11VirtualDisplays::classExists(const std::string& className)
{
    // Every class depends on the server offering virtual screens.
    return connection_.virtualScreensAtom() != 0 && virtualSelectors().contains(className);
}

bool X11VirtualDisplays::instancesRespond(const std::string& className, const std::string& selector)
{
    return classExists(className) && virtualSelectors().at(className).contains(selector);
}

std::unique_ptr<VirtualDescriptor> X11VirtualDisplays::makeDescriptor() { return std::make_unique<MonitorDescriptor>(); }

std::unique_ptr<VirtualSettings> X11VirtualDisplays::makeSettings() { return std::make_unique<MonitorSettings>(); }

std::shared_ptr<VirtualMode> X11VirtualDisplays::makeMode(std::uint32_t width, std::uint32_t height, double)
{
    // Every virtual screen runs at 60 Hz, as the snapshot reports it.
    return std::make_shared<MonitorMode>(width, height);
}

std::unique_ptr<VirtualDisplayObject> X11VirtualDisplays::makeDisplay(const VirtualDescriptor& descriptor)
{
    const auto* ours = dynamic_cast<const MonitorDescriptor*>(&descriptor);
    // Only descriptors from makeDescriptor are accepted; the display copies it, so later setter
    // calls do not reach the display.
    if (!ours || !classExists(kDisplayClass))
        return nullptr;
    return std::make_unique<MonitorDisplay>(connection_, guardian_, *ours);
}

} // namespace vantile::platform::x11
