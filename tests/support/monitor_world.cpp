/*
 * Builds simulated hardware for monitor tests. vcp() fills one feature entry, monitor() gives an
 * EDID built from the identity constants and a set of features, framebufferFor() puts a monitor on
 * the single bus of a framebuffer, and monitorWorld() joins a built-in panel with a backlight and
 * that external monitor into one world model.
 */
#include "support/monitor_world.h"

namespace vantile::test {

sim::SimVcp vcp(std::uint8_t code, std::uint16_t maximum, std::uint16_t current, std::uint8_t type)
{
    sim::SimVcp v;
    v.code = code;
    v.maximum = maximum;
    v.current = current;
    v.type = type;
    return v;
}

sim::SimMonitor monitor()
{
    sim::SimMonitor m;
    m.edid = sim::makeEdid(kVendor, kModel, kSerial, "Studio 27 4K");
    m.vcp = {vcp(0x10, 100, 50), vcp(0x12, 100, 75), vcp(0x62, 100, 30), vcp(0x60, 0x12, 0x0F), vcp(0xDF, 0, 0x0202)};
    // The capability string lists the same feature codes, and 0F 11 12 as the values of 0x60, so
    // it and the list above should change together.
    m.capabilities = "(prot(monitor)type(lcd)vcp(10 12 60(0F 11 12) 62 DF)mccs_ver(2.2))";
    return m;
}

sim::SimFramebuffer framebufferFor(platform::DisplayID display, sim::SimMonitor m, double transactionTypes)
{
    sim::SimFramebuffer fb;
    fb.display = display;
    sim::SimBus bus;
    bus.transactionTypes = transactionTypes;
    bus.monitor = std::move(m);
    fb.buses.push_back(std::move(bus));
    return fb;
}

sim::WorldModel monitorWorld(sim::SimMonitor m)
{
    sim::WorldModel w;
    sim::SimDisplay panel = display(kPanel);
    panel.builtIn = true;
    panel.vendor = 0x610;
    panel.model = 0xA00B;
    panel.backlight = sim::SimBacklight {};
    panel.backlight->level = 0.5;
    sim::SimDisplay external = display(kMonitor);
    external.vendor = kVendor;
    external.model = kModel;
    external.serial = kSerial;
    external.origin = {1512, 0};
    w.displays = {panel, external};
    sim::SimFramebuffer panelFb;
    panelFb.display = kPanel;
    panelFb.edid = sim::makeEdid(0x610, 0xA00B, 0, "Color LCD");
    // The panel's framebuffer has an EDID but no bus, so only the external monitor answers over a
    // bus.
    w.framebuffers = {panelFb, framebufferFor(kMonitor, std::move(m))};
    return w;
}

} // namespace vantile::test
