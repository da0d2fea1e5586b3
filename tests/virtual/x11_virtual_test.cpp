// Virtual screens on a real X server (Xorg with the dummy video driver): a RandR monitor without
// outputs over a grown screen, for as long as its owner keeps it. `xrandr` is the reference for
// what the server shows.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/display_information.h"
#include "platform/edid_facts.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_virtual_screens.h"
#include "virtual/ov_virtual_screen_handle.h"

#include "support/dummy_x_server.h"
#include "support/probe_process.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace vantile {
namespace {

using platform::x11::X11Platform;

class X11VirtualTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The X11 virtual screens need a dummy X server: " << why;
        // 3200 × 1848: DUMMY0 at the origin, DUMMY1 (primary) right of it, DUMMY2 below it.
        ASSERT_TRUE(server_->showOutputs());
        platform_ = X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
    }

    // "WxH" of the X screen, as xrandr reports it.
    std::string screen()
    {
        std::string text;
        EXPECT_TRUE(server_->run("xrandr --query | head -n 1", &text));
        int w = 0, h = 0;
        const std::size_t at = text.find("current ");
        if (at == std::string::npos || std::sscanf(text.c_str() + at, "current %d x %d", &w, &h) != 2)
            return text;
        return std::to_string(w) + "x" + std::to_string(h);
    }

    // The monitors as `xrandr --listmonitors` shows them: "NAME WxH+X+Y", one per line, by name.
    std::string monitors()
    {
        std::string text;
        EXPECT_TRUE(server_->run("xrandr --listmonitors", &text));
        std::istringstream in(text);
        std::vector<std::string> lines;
        // " 2: Studio Wall 1280/296x720/167+3200+0 " (a name may hold spaces; "+*" mark the
        // automatic and the primary ones).
        const std::regex shape(R"(^\s*\d+: [+*]*(.+) (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+))");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, shape))
                lines.push_back(m[1].str() + " " + m[2].str() + "x" + m[3].str() + "+" + m[4].str() + "+" + m[5].str()
                                + "\n");
        }
        // In the server's order, but for the primary one first.
        std::sort(lines.begin(), lines.end());
        std::string shown;
        for (const std::string& line : lines)
            shown += line;
        return shown;
    }

    std::unique_ptr<OVVirtualScreenHandle> make(const std::string& name, std::uint32_t w, std::uint32_t h,
                                                bool hiDPI, std::uint32_t serial)
    {
        std::optional<OVError> error;
        auto handle = OVVirtualScreenHandle::initWithName(name, w, h, hiDPI, serial, &error);
        EXPECT_TRUE(handle) << (error ? error->what() : "no error");
        return handle;
    }

    DisplayID outputNamed(const std::string& name)
    {
        for (const platform::ScreenInfo& s : platform_->screens().screens())
            if (s.localizedName == name)
                return DisplayID(std::get<double>(s.number));
        return 0;
    }

    static constexpr const char* kOutputs = "DUMMY0 1920x1080+0+0\nDUMMY1 1280x720+1920+0\nDUMMY2 1024x768+0+1080\n";

    std::unique_ptr<test::DummyXServer> server_;
    std::unique_ptr<X11Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian is the program itself.
    platform::ScopedExecutable guardianProgram_{std::string(VANTILE_EXE)};
};

// The screen grows by the virtual area, right of the layout, where a monitor
// without outputs named after the screen covers it; it is a display of the listing, with the
// identity it was made with, until the handle goes, and the screen shrinks back.
TEST_F(X11VirtualTest, AScreenIsAMonitorBesideTheLayoutUntilItsHandleGoes)
{
    ASSERT_EQ(screen(), "3200x1848");
    ASSERT_EQ(monitors(), kOutputs);
    auto handle = make("Studio Wall", 1280, 720, true, 4242);
    ASSERT_TRUE(handle);
    const DisplayID id = handle->displayID();
    EXPECT_EQ(screen(), "4480x1848");
    EXPECT_EQ(monitors(), std::string(kOutputs) + "Studio Wall 1280x720+3200+0\n");

    platform::DisplayServices& displays = platform_->displays();
    EXPECT_TRUE(displays.isOnline(id));
    EXPECT_FALSE(displays.isBuiltin(id));
    EXPECT_FALSE(displays.isMain(id));
    EXPECT_EQ(displays.vendorNumber(id), 0x4F56u);
    EXPECT_EQ(displays.modelNumber(id), 0x5653u);
    EXPECT_EQ(displays.serialNumber(id), 4242u);
    // The main display, DUMMY1, is the global space's origin.
    EXPECT_EQ(displays.bounds(id), (platform::Rect{1280, 0, 1280, 720}));
    const platform::ModeRef mode = displays.currentMode(id);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->width, 1280);
    EXPECT_EQ(mode->pixelHeight, 720);
    EXPECT_DOUBLE_EQ(mode->refreshRate, 60.0);
    // 1280 points at 110 per inch.
    EXPECT_EQ(displays.screenSize(id).width, 296);
    EXPECT_EQ(outputNamed("Studio Wall"), id);
    const auto info = platform_->displayInformation().createInfoDictionary(id);
    ASSERT_TRUE(info && info->contains(platform::DisplayInformation::kEDIDKey));
    const auto& edid = std::get<platform::Bytes>(info->at(platform::DisplayInformation::kEDIDKey));
    EXPECT_EQ(platform::wholeEdidProblem(edid, true), std::nullopt);
    EXPECT_EQ(platform::readEdid(edid)->name, "Studio Wall");

    // Another process of the user lists it too.
    const test::RunResult listing = test::runVantile(
        {"--list-displays"}, {{"DISPLAY", server_->display()}, {"VANTILE_PLATFORM", "x11"}});
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_NE(listing.out.find("\"name\" : \"Studio Wall\""), std::string::npos) << listing.out;
    EXPECT_NE(listing.out.find("\"activeMode\" : \"1280 \u00D7 720"), std::string::npos) << listing.out;

    // A second screen of the same name gets a name of its own and its place beside the first.
    auto second = make("Studio Wall", 1024, 768, false, 4343);
    ASSERT_TRUE(second);
    EXPECT_EQ(screen(), "5504x1848");
    EXPECT_EQ(monitors(), std::string(kOutputs) + "Studio Wall 1280x720+3200+0\nStudio Wall 2 1024x768+4480+0\n");
    handle.reset();
    EXPECT_FALSE(displays.isOnline(id));
    EXPECT_EQ(monitors(), std::string(kOutputs) + "Studio Wall 2 1024x768+4480+0\n");
    second.reset();
    EXPECT_EQ(screen(), "3200x1848");
    EXPECT_EQ(monitors(), kOutputs);

    // Where the X screen cannot grow that far (the dummy driver's video memory ends first), the
    // desktop declines and nothing changes.
    ASSERT_TRUE(server_->run("xrandr --output DUMMY3 --mode 1024x768_60 --pos 12000x0"));
    std::optional<OVError> error;
    EXPECT_FALSE(OVVirtualScreenHandle::initWithName("Too Wide", 8192, 4096, false, 1, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), kOVVirtualDeclined);
    EXPECT_STREQ(error->what(),
                 "X11 declined this virtual display. Try a smaller size or release another virtual screen.");
    EXPECT_EQ(screen(), "13024x1848");
    EXPECT_EQ(monitors().find("Too Wide"), std::string::npos);
}

// A virtual screen is arranged like any display, and an output mirrors it; it mirrors none, is
// never the main display and is not switched off in software.
TEST_F(X11VirtualTest, AScreenIsArrangedAndMirroredByTheOutputs)
{
    auto handle = make("Beamer", 1280, 720, false, 9);
    ASSERT_TRUE(handle);
    const DisplayID id = handle->displayID();
    platform::DisplayConfigurator& configurator = platform_->configurator();
    auto transaction = [&](const std::function<std::int32_t(platform::ConfigRef)>& body) {
        platform::ConfigRef config;
        EXPECT_EQ(configurator.begin(&config), platform::kSuccess);
        const std::int32_t code = body(config);
        if (code != platform::kSuccess) {
            configurator.cancel(config);
            return code;
        }
        return configurator.complete(config, platform::configscope::kLoginSession);
    };

    // Below DUMMY1: the screen needs no more room than the outputs.
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureOrigin(c, id, 0, 720); }),
              platform::kSuccess);
    EXPECT_EQ(monitors(), "Beamer 1280x720+1920+720\n" + std::string(kOutputs));
    EXPECT_EQ(screen(), "3200x1848");
    EXPECT_EQ(platform_->displays().bounds(id), (platform::Rect{0, 720, 1280, 720}));
    // RandR tells no client of a monitor that moves within the screen; another one reads it anew
    // all the same.
    auto other = X11Platform::open(server_->display(), nullptr);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->displays().bounds(id), (platform::Rect{0, 720, 1280, 720}));
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureOrigin(c, id, 0, 1128); }),
              platform::kSuccess);
    EXPECT_EQ(screen(), "3200x1848");
    EXPECT_EQ(other->displays().bounds(id), (platform::Rect{0, 1128, 1280, 720}));
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureOrigin(c, id, 0, 720); }),
              platform::kSuccess);

    const DisplayID dummy2 = outputNamed("DUMMY2");
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureMirror(c, dummy2, id); }),
              platform::kSuccess);
    EXPECT_EQ(platform_->displays().mirrorSource(dummy2), id);
    EXPECT_EQ(platform_->displays().mirrorSource(id), 0u);
    EXPECT_EQ(platform_->displays().bounds(dummy2), platform_->displays().bounds(id));
    EXPECT_EQ(monitors(), "Beamer 1280x720+1920+720\nDUMMY0 1920x1080+0+0\nDUMMY1 1280x720+1920+0\nDUMMY2 1280x720+1920+720\n");

    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureMirror(c, id, outputNamed("DUMMY0")); }),
              platform::kIllegalArgument);
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return platform_->displayEnabling().configureEnabled(c, id, 0); }),
              platform::kIllegalArgument);
    // At the top left of everything the main display stays an output.
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureMirror(c, dummy2, 0); }),
              platform::kSuccess);
    EXPECT_EQ(transaction([&](platform::ConfigRef c) { return configurator.configureOrigin(c, id, -3200, -720); }),
              platform::kSuccess);
    EXPECT_EQ(platform_->displays().mainDisplay(), outputNamed("DUMMY1"));
    EXPECT_EQ(platform_->displays().bounds(id), (platform::Rect{-3200, -720, 1280, 720}));

    handle.reset();
    EXPECT_EQ(monitors().find("Beamer"), std::string::npos);
}

// The screen lives exactly as long as the application that made it: a quit lets it go, and the
// guardian removes it and shrinks the screen back after SIGKILL.
TEST_F(X11VirtualTest, AScreenGoesWithTheApplicationHoweverItEnds)
{
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "SIGKILL" : "quit");
        test::ProbeProcess probe({VANTILE_VIRTUAL_PROBE, server_->display(), VANTILE_EXE, "Side Screen", "1024", "600"});
        ASSERT_EQ(probe.line().rfind("made ", 0), 0u);
        EXPECT_EQ(monitors(), std::string(kOutputs) + "Side Screen 1024x600+3200+0\n");
        EXPECT_EQ(screen(), "4224x1848");
        const int status = probe.end(kill);
        EXPECT_TRUE(kill ? WIFSIGNALED(status) : WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(test::eventually([&] { return monitors() == kOutputs; })) << monitors();
        EXPECT_TRUE(test::eventually([&] { return screen() == "3200x1848"; })) << screen();
        platform_->connection().invalidate();
        EXPECT_EQ(outputNamed("Side Screen"), 0u);
    }
}

TEST(X11VirtualRecords, WholeRecordsOnly)
{
    using platform::x11::readVirtualScreenRecords;
    using platform::x11::VirtualScreenRecord;
    const std::vector<std::uint32_t> values = {300, 0x4F56, 0x5653, 7, 1, 0, 1, 2, 3, 4, 301, 5, 6, 8};
    EXPECT_EQ(readVirtualScreenRecords(values), (std::vector<VirtualScreenRecord>{{300, 0x4F56, 0x5653, 7, true}}));
    EXPECT_TRUE(readVirtualScreenRecords({}).empty());
}

} // namespace
} // namespace vantile

#endif
