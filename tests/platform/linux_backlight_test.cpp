// The built-in panel's backlight on Linux against a fake sysfs tree, with python3-dbusmock's
// login manager on a bus of the test's own.
#include "platform/display_services.h"
#include "platform/linuxhw/backlight_panel.h"
#include "platform/linuxhw/backlight_sysfs.h"
#include "platform/local_process.h"

#include "support/fake_sysfs.h"
#include "support/logind_bus.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace vantile::platform::linuxhw {
namespace {

using test::FakeSysfs;
using test::LogindBus;

// Only kPanel passes the built-in test from panelOnly, so every call made with kMonitor takes the
// path for a display that is not built in.
constexpr DisplayID kPanel = 7;
constexpr DisplayID kMonitor = 8;

// PanelBacklight asks this predicate which display is the built-in one; here it answers true for
// kPanel alone.
PanelBacklight::BuiltInTest panelOnly()
{
    return [](DisplayID id) { return id == kPanel; };
}

// What the call throws; empty when it does not.
std::string sentence(const std::function<void()>& call)
{
    // Only std::runtime_error is caught, so any other exception escapes and fails the test. A call
    // that returns normally yields an empty string, which differs from every expected sentence
    // below.
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return {};
}

TEST(LinuxBacklightDevice, TheBuiltInPanelsDeviceIsChosenByCardAndType)
{
    // Each case builds its own sysfs tree and names the device that should be picked.
    struct Case {
        const char* name;
        std::function<void(FakeSysfs&)> tree;
        // The loop below also expects PanelBacklight::present() to be true exactly when this is
        // non-empty.
        const char* chosen; // empty: none
    };
    // A laptop's card with its panel and an outside monitor's connector.
    auto laptop = [](FakeSysfs& s) {
        s.addCard(0, "0000:00:02.0");
        s.addConnector(0, "eDP-1");
        s.addConnector(0, "DP-1");
    };
    const Case cases[] = {
        {"no backlight at all", laptop, ""},
        {"raw on the panel's connector", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
         }, "intel_backlight"},
        {"raw on the panel's card", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("amdgpu_bl0", "raw", "card0", 255, 100);
         }, "amdgpu_bl0"},
        {"firmware before raw", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
             // The firmware device is added after the raw one yet still wins, so the type's rank
             // decides, not the order of adding.
             s.addBacklight("acpi_video0", "firmware", "card0", 15, 7);
         }, "acpi_video0"},
        {"platform before raw", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
             // The platform device's parent is not a DRM card at all, and it still outranks a raw
             // device on the panel's own connector.
             s.addBacklight("thinkpad_screen", "platform", "platform/thinkpad_acpi", 15, 7);
         }, "thinkpad_screen"},
        {"firmware before platform before raw", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("a_raw", "raw", "card0-eDP-1", 1000, 500);
             s.addBacklight("b_platform", "platform", "platform/vendor", 15, 7);
             s.addBacklight("c_firmware", "firmware", "card0", 15, 7);
         }, "c_firmware"},
        {"no built-in connector: a desktop", [](FakeSysfs& s) {
             // This card has only a DP connector and no built-in one, so neither the raw nor the
             // firmware device on it is taken.
             s.addCard(0, "0000:01:00.0");
             s.addConnector(0, "DP-1");
             s.addBacklight("amdgpu_bl0", "raw", "card0", 255, 100);
             s.addBacklight("acpi_video0", "firmware", "card0", 15, 7);
         }, ""},
        {"raw on the outside monitor's connector", [&](FakeSysfs& s) {
             laptop(s);
             // A raw device hangs off the outside monitor's connector, not the panel's, so nothing
             // is chosen.
             s.addBacklight("ddcci5", "raw", "card0-DP-1", 100, 50);
         }, ""},
        {"raw and firmware on a second card without a panel", [&](FakeSysfs& s) {
             laptop(s);
             s.addCard(1, "0000:01:00.0");
             s.addConnector(1, "HDMI-A-1");
             // The second card's raw and firmware devices come first and one of them is firmware.
             // Still the raw device on card0's eDP-1 wins, so a card without a built-in connector
             // is passed over before any ranking by type.
             s.addBacklight("nvidia_0", "raw", "card1", 100, 50);
             s.addBacklight("acpi_video1", "firmware", "card1", 15, 7);
             s.addBacklight("intel_backlight", "raw", "card0-eDP-1", 1000, 500);
         }, "intel_backlight"},
        {"LVDS", [](FakeSysfs& s) {
             s.addCard(0, "0000:00:02.0");
             s.addConnector(0, "LVDS-1");
             s.addBacklight("intel_backlight", "raw", "card0-LVDS-1", 1000, 500);
         }, "intel_backlight"},
        {"DSI on a platform card", [](FakeSysfs& s) {
             s.addCard(0, "0000:00:00.1");
             s.addConnector(0, "DSI-1");
             // A raw device whose parent is the whole card counts for the DSI panel on that card.
             s.addBacklight("panel_bl", "raw", "card0", 4095, 2000);
         }, "panel_bl"},
        {"of two alike the one on the card, then the first name", [&](FakeSysfs& s) {
             laptop(s);
             s.addBacklight("z_firmware", "firmware", "card0", 15, 7);
             // a_firmware has no parent. z_firmware, on the card, beats it despite the later name,
             // and both firmware devices outrank the raw ones.
             s.addBacklight("a_firmware", "firmware", "", 15, 7);
             s.addBacklight("amdgpu_bl1", "raw", "card0", 255, 100);
             s.addBacklight("amdgpu_bl0", "raw", "card0", 255, 100);
         }, "z_firmware"},
        {"two raw on the card: the first name", [&](FakeSysfs& s) {
             laptop(s);
             // amdgpu_bl1 is added first, but amdgpu_bl0 is expected, so ties are broken by name
             // and not by order.
             s.addBacklight("amdgpu_bl1", "raw", "card0", 255, 100);
             s.addBacklight("amdgpu_bl0", "raw", "card0", 255, 100);
         }, "amdgpu_bl0"},
        {"an unknown type and a maximum of 0 are no device", [&](FakeSysfs& s) {
             laptop(s);
             // A type outside firmware, platform and raw is ignored.
             s.addBacklight("odd", "vendor", "card0", 100, 50);
             // A maximum of 0 rules a device out even when its type is firmware.
             s.addBacklight("dark", "firmware", "card0", 0, 0);
         }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh tree, so no device leaks from one case into the next.
        FakeSysfs sysfs;
        c.tree(sysfs);
        const std::optional<BacklightDevice> device = BacklightSysfs(sysfs.root()).builtInDevice();
        EXPECT_EQ(device ? device->name : "", c.chosen);
        // PanelBacklight is built from the predicate and the root alone, and its present() must
        // agree with builtInDevice for the same tree.
        EXPECT_EQ(PanelBacklight(panelOnly(), sysfs.root()).present(), *c.chosen != '\0');
    }
}

// A laptop whose panel has a raw backlight of 0...1000 at 400 that this process may not write.
struct Laptop {
    FakeSysfs sysfs;
    // With writable false, the brightness attribute cannot be written directly, so changes have to
    // go through the login manager.
    explicit Laptop(bool writable = false, std::uint32_t max = 1000, std::uint32_t actual = 400)
    {
        sysfs.addCard(0, "0000:00:02.0");
        sysfs.addConnector(0, "eDP-1");
        // The final argument sets whether this process may write the device's brightness
        // attribute.
        sysfs.addBacklight("intel_backlight", "raw", "card0-eDP-1", max, actual, writable);
    }
    // actual_brightness is what the kernel reports. A change made through the login manager shows
    // up here, but a direct write to brightness does not (see
    // AWritableAttributeIsWrittenDirectlyWithoutABus).
    std::string actual() const { return sysfs.attribute("intel_backlight", "actual_brightness"); }
};

// The login manager on a bus of the test's own; skips the test where it cannot start.
#define START_LOGIND(bus, root, session)                                                                               \
    ScopedExecutable program_##bus{std::string(VANTILE_EXE)}; /* the login manager's module is beside it */       \
    std::string why_##bus;                                                                                             \
    std::unique_ptr<LogindBus> bus = LogindBus::start(root, session, &why_##bus);                                      \
    if (!bus)                                                                                                          \
        GTEST_SKIP() << "The backlight's login manager route " << why_##bus;

TEST(LinuxBacklight, LevelsGoThroughTheLoginManagerAndReadBack)
{
    Laptop laptop;
    // The macro skips the test when the login manager cannot be started on the private bus.
    START_LOGIND(bus, laptop.sysfs.root(), LogindBus::kWithSession);
    // Passing the bus's address points PanelBacklight at the test's login manager instead of the
    // system bus.
    PanelBacklight backlight(panelOnly(), laptop.sysfs.root(), bus->address());
    // The starting level is 400 of a maximum of 1000, which is 0.4.
    EXPECT_DOUBLE_EQ(backlight.level(kPanel), 0.4);

    backlight.setLevel(kPanel, 0.25);
    // 0.25 of 1000 is written as 250.
    EXPECT_EQ(laptop.actual(), "250");
    EXPECT_DOUBLE_EQ(backlight.level(kPanel), 0.25);

    // The platform's interface: halves round away from zero, the ends are reached.
    for (auto [level, raw] : {std::pair{0.0625f, "63"}, {1.0f, "1000"}, {0.0f, "0"}}) {
        // setBrightness and brightness are the float, status-returning form of setLevel and level.
        // 0.0625 × 1000 = 62.5, which is written as 63.
        EXPECT_EQ(backlight.setBrightness(kPanel, level), kSuccess);
        EXPECT_EQ(laptop.actual(), raw);
        float read = -1;
        EXPECT_EQ(backlight.brightness(kPanel, &read), kSuccess);
        // Reading back gives the raw value over the maximum, so 63 reads as 0.063.
        EXPECT_NEAR(read, std::stod(raw) / 1000, 1e-6);
    }
    // Each change is one recorded call, in order, naming the device and the raw value. The level
    // reads in between add no calls.
    EXPECT_EQ(bus->calls(), (std::vector<std::string>{"backlight intel_backlight 250", "backlight intel_backlight 63",
                                                      "backlight intel_backlight 1000", "backlight intel_backlight 0"}));
}

TEST(LinuxBacklight, AWritableAttributeIsWrittenDirectlyWithoutABus)
{
    // Writable, so the change can go straight to the attribute.
    Laptop laptop(true);
    // The address leads nowhere, so a successful change proves the bus was never needed.
    PanelBacklight backlight(panelOnly(), laptop.sysfs.root(), "unix:path=/nonexistent/vantile/bus");
    backlight.setLevel(kPanel, 0.75);
    // 0.75 × 1000 = 750, written to brightness itself.
    EXPECT_EQ(laptop.sysfs.attribute("intel_backlight", "brightness"), "750");
    EXPECT_EQ(laptop.actual(), "400") << "the kernel, not the writer, shows the level";
}

TEST(LinuxBacklight, ARefusedChangeIsAnErrorWithItsSentence)
{
    struct Case {
        const char* name;
        std::string session; // the login manager's: kWithSession or its answer; empty: no bus
        bool otherTree;      // the login manager knows no such device
        const char* sentence;
    };
    const Case cases[] = {
        {"no such device for the login manager", LogindBus::kWithSession, true,
         "The login manager refused the backlight change (Failed to open device intel_backlight)."},
        {"no session", "org.freedesktop.login1.NoSessionForPID", false,
         "The backlight can be set only from a login session."},
        {"no session object", "org.freedesktop.DBus.Error.UnknownObject", false,
         "The backlight can be set only from a login session."},
        {"no bus", "", false, "The backlight cannot be set because the system bus does not answer."},
    };
    // One program path, beside which the login manager's module lives, serves every case.
    ScopedExecutable program{std::string(VANTILE_EXE)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Laptop laptop;
        FakeSysfs elsewhere;
        std::unique_ptr<LogindBus> bus;
        // Used as-is only in the no-bus case: a socket path inside the tree where nothing listens.
        std::string address = "unix:path=" + (laptop.sysfs.root() / "no-bus-here").string();
        if (!c.session.empty()) {
            std::string why;
            // For otherTree the login manager is started on an empty tree, so it cannot open
            // intel_backlight. Its own error text then appears inside the sentence.
            bus = LogindBus::start(c.otherTree ? elsewhere.root() : laptop.sysfs.root(), c.session, &why);
            if (!bus)
                GTEST_SKIP() << "The backlight's login manager route " << why;
            address = bus->address();
        }
        PanelBacklight backlight(panelOnly(), laptop.sysfs.root(), address);
        // setLevel reports the refusal as a thrown sentence.
        EXPECT_EQ(sentence([&] { backlight.setLevel(kPanel, 0.5); }), c.sentence);
        // setBrightness reports the same refusal as a kFailure status.
        EXPECT_EQ(backlight.setBrightness(kPanel, 0.5f), kFailure) << "never a silent success";
        // Whatever the cause, the level stays at 400.
        EXPECT_EQ(laptop.actual(), "400");
    }
}

TEST(LinuxBacklight, WithoutTheLoginManagersModuleAChangeIsAnErrorThatSaysSo)
{
    Laptop laptop;
    // A program with nothing beside it.
    ScopedExecutable program{(laptop.sysfs.root() / "vantile").string()};
    PanelBacklight backlight(panelOnly(), laptop.sysfs.root(), "unix:path=/nonexistent/vantile/bus");
    // Although the bus address is also unreachable, the expected sentence names the missing link
    // to the login manager and not the silent bus.
    EXPECT_EQ(sentence([&] { backlight.setLevel(kPanel, 0.5); }), "This build of Vantile has no link to the login manager.");
    EXPECT_EQ(laptop.actual(), "400");
}

TEST(LinuxBacklight, OnlyTheBuiltInPanelWithADeviceHasABacklight)
{
    // Writable, so any wrongly accepted change would show up in brightness.
    Laptop laptop(true);
    PanelBacklight backlight(panelOnly(), laptop.sysfs.root());
    float level = -1;
    EXPECT_EQ(backlight.brightness(kMonitor, &level), kFailure);
    EXPECT_EQ(sentence([&] { backlight.setLevel(kMonitor, 0.5); }),
              "Only the built-in display has a backlight that can be set.");
    // 1.5 lies outside 0...1 and is rejected before anything is written.
    EXPECT_EQ(sentence([&] { backlight.setLevel(kPanel, 1.5); }), "Choose a value between 0% and 100%.");
    // Neither rejected call changed the attribute.
    EXPECT_EQ(laptop.sysfs.attribute("intel_backlight", "brightness"), "400");

    // This tree has a built-in connector but no backlight device, which gives a separate failure
    // for the panel itself.
    FakeSysfs bare;
    bare.addCard(0, "0000:00:02.0");
    bare.addConnector(0, "eDP-1");
    PanelBacklight none(panelOnly(), bare.root());
    EXPECT_EQ(none.brightness(kPanel, &level), kFailure);
    EXPECT_EQ(sentence([&] { none.setLevel(kPanel, 0.5); }), "No backlight device belongs to the built-in display.");
}

} // namespace
} // namespace vantile::platform::linuxhw
