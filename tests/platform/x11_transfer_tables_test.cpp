// Transfer tables over the CRTC gamma ramps of a real X server: Xorg with the dummy video driver.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "display/display_state.h"
#include "picture/image_adjustments.h"
#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "platform/x11/x11_transfer_tables.h"
#include "support/dummy_x_server.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <vector>

namespace vantile::platform::x11 {
namespace {

// Another client of the same server, which sees what the server keeps.
class OtherClient {
public:
    // Opens a separate connection to the same display, so ramps read through it come from the
    // server rather than from the platform's own connection. xcb_connect hands back a connection
    // object even when connecting fails, so failure shows through ok() and not as a null pointer.
    explicit OtherClient(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) { }
    // Copying is deleted so that each connection is disconnected exactly once.
    ~OtherClient() { xcb_disconnect(c_); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool ok() const { return !xcb_connection_has_error(c_); }

    // The CRTC that drives the output; 0 when none does.
    std::uint32_t crtcOf(DisplayID output)
    {
        // Waits for the output info with config timestamp 0. An error reply is null and yields
        // CRTC 0, which callers assert against. xcb replies are malloc'd, hence std::free, which
        // also accepts null.
        auto* info = xcb_randr_get_output_info_reply(c_, xcb_randr_get_output_info(c_, output, 0), nullptr);
        const std::uint32_t crtc = info ? info->crtc : 0;
        std::free(info);
        return crtc;
    }

    // Reads back what the server holds for the CRTC, with reply->size entries per channel. When
    // the request fails, all three channels are left empty, which callers see as a ramp of size 0.
    GammaRamps ramps(std::uint32_t crtc)
    {
        GammaRamps r;
        auto* reply = xcb_randr_get_crtc_gamma_reply(c_, xcb_randr_get_crtc_gamma(c_, crtc), nullptr);
        if (!reply)
            return r;
        const std::uint16_t* red = xcb_randr_get_crtc_gamma_red(reply);
        const std::uint16_t* green = xcb_randr_get_crtc_gamma_green(reply);
        const std::uint16_t* blue = xcb_randr_get_crtc_gamma_blue(reply);
        r.red.assign(red, red + reply->size);
        r.green.assign(green, green + reply->size);
        r.blue.assign(blue, blue + reply->size);
        std::free(reply);
        return r;
    }

    // A checked request is sent and then waited on, so the result is the server's verdict and not
    // just whether sending succeeded. The ramp length is taken from red alone, so green and blue
    // need at least as many entries.
    bool setRamps(std::uint32_t crtc, const GammaRamps& r)
    {
        auto* error = xcb_request_check(c_, xcb_randr_set_crtc_gamma_checked(c_, crtc, std::uint16_t(r.red.size()),
                                                                               r.red.data(), r.green.data(),
                                                                               r.blue.data()));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t* c_;
};

// A calibration that is not a straight line and differs per channel, as a profile loader
// would have installed it.
GammaRamps calibration(std::size_t size)
{
    GammaRamps r;
    // Entry i is round((i / (size - 1))^e * 65535) for each channel's exponent, so green is a
    // straight line and red and blue bend opposite ways. Both ends are the same in all channels: i
    // = 0 gives 0 and i = size - 1 gives 65535. A size below 2 would divide by zero, which the
    // caller rules out first.
    const double exponents[3] = {1.1, 1.0, 0.9};
    std::vector<std::uint16_t>* channels[3] = {&r.red, &r.green, &r.blue};
    for (int c = 0; c < 3; ++c)
        for (std::size_t i = 0; i < size; ++i)
            channels[c]->push_back(
                std::uint16_t(std::lround(std::pow(double(i) / double(size - 1), exponents[c]) * 65535.0)));
    return r;
}

// The ramp warmth 1 makes of `ramp` at gamma 1 and contrast 1: each entry reads the ramp at
// its own position scaled by the gain, between two entries by linear interpolation.
std::vector<double> warmed(const std::vector<std::uint16_t>& ramp, double gain)
{
    // Example with n = 5 and gain 0.5: entry 3 has f = 1.5, so k = 1 and k2 = 2, and the value
    // lies halfway between ramp[1] and ramp[2]. k2 is capped at n - 1 so that the last entry at
    // gain 1 reads no further. A gain of at most 1 keeps k itself inside the ramp.
    std::vector<double> out;
    const std::size_t n = ramp.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double f = double(i) * gain;
        const std::size_t k = std::size_t(f);
        const std::size_t k2 = std::min(k + 1, n - 1);
        out.push_back(ramp[k] + (double(ramp[k2]) - double(ramp[k])) * (f - double(k)));
    }
    return out;
}

// A length mismatch returns infinity, so every EXPECT_LE bound fails instead of indexing past the
// shorter vector.
double largestDifference(const std::vector<std::uint16_t>& actual, const std::vector<double>& expected)
{
    if (actual.size() != expected.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (std::size_t i = 0; i < actual.size(); ++i)
        worst = std::max(worst, std::fabs(double(actual[i]) - expected[i]));
    return worst;
}

class X11TransferTablesTest : public ::testing::Test {
protected:
    // The test skips when no dummy server can be started. Otherwise xrandr adds a 1280x720 mode to
    // DUMMY1 and DUMMY2 and places the three outputs: DUMMY0 at the origin, DUMMY1 to its right
    // and DUMMY2 below it. After that, the platform under test and the second client connect to
    // the same display.
    void SetUp() override
    {
        std::string why;
        server_ = test::DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The X11 transfer table tests need a dummy X server: " << why;
        ASSERT_TRUE(server_->run("xrandr --newmode 1280x720_60 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync"
                                 " && xrandr --addmode DUMMY1 1280x720_60 && xrandr --addmode DUMMY2 1280x720_60"
                                 " && xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0"
                                 " --output DUMMY1 --mode 1280x720_60 --pos 1920x0"
                                 " --output DUMMY2 --mode 1280x720_60 --pos 0x1080"));
        std::string error;
        platform_ = X11Platform::open(server_->display(), &error);
        ASSERT_TRUE(platform_) << error;
        other_ = std::make_unique<OtherClient>(server_->display());
        ASSERT_TRUE(other_->ok());
    }

    // The screen number is stored as a double inside a variant and is converted to a DisplayID.
    // When no screen has the given name the result is 0, so tests assert it is nonzero before
    // using it.
    DisplayID outputNamed(const std::string& name)
    {
        for (const ScreenInfo& s : platform_->screens().screens())
            if (s.localizedName == name)
                return DisplayID(std::get<double>(s.number));
        return 0;
    }

    // The guardian that holds the ramps installed is the program, not this test binary.
    ScopedExecutable guardianProgram_{std::string(VANTILE_EXE)};
    std::unique_ptr<test::DummyXServer> server_;
    std::unique_ptr<X11Platform> platform_;
    std::unique_ptr<OtherClient> other_;
};

// DUMMY1's CRTC gets a known calibration through the other client. Every expected ramp below is
// then derived from that calibration and not from the CRTC's initial state.
TEST_F(X11TransferTablesTest, WarmthShowsToOtherClientsAndResetAndQuittingPutTheCalibrationBack)
{
    const DisplayID output = outputNamed("DUMMY1");
    ASSERT_NE(output, 0u);
    const std::uint32_t crtc = other_->crtcOf(output);
    ASSERT_NE(crtc, 0u);
    // The dummy driver keeps real ramps: what one client sets, another reads.
    const std::size_t size = other_->ramps(crtc).red.size();
    ASSERT_GE(size, 2u) << "the dummy driver's CRTC has no gamma ramp";
    // The calibration is sized to the CRTC's own ramp length; the server refuses a ramp of any
    // other length.
    const GammaRamps before = calibration(size);
    ASSERT_TRUE(other_->setRamps(crtc, before));
    ASSERT_EQ(other_->ramps(crtc), before);

    struct Event {
        bool held;
        DisplayID output;
        std::uint32_t crtc;
        GammaRamps original;
    };
    std::vector<Event> events;
    // Each time the platform takes a CRTC (held true, along with the ramps it found there) or
    // gives one back (held false), the event is recorded. The hold callback returns true, which
    // lets the hold go ahead.
    platform_->gammaRamps().setHoldCallbacks(
        [&](DisplayID o, std::uint32_t c, const GammaRamps& original) {
            events.push_back({true, o, c, original});
            return true;
        },
        [&](DisplayID o, std::uint32_t c) { events.push_back({false, o, c, {}}); });

    ScopedPlatform installed(*platform_);
    ImageAdjustments images;
    images.reconcile(DisplaySystem::list());
    std::optional<OvraDisplay> display;
    for (const OvraDisplay& d : DisplaySystem::list())
        if (d.id == output)
            display = d;
    ASSERT_TRUE(display);
    EXPECT_EQ(platform_->transferTables().capacity(output), size);
    ASSERT_TRUE(images.individual(output, display->key));

    // The expected result keeps red exactly at its calibration, while green and blue become the
    // calibration read through warmed at gains 0.86 and 0.52. Exactly one hold must follow, and it
    // must carry the calibration as it was before the change.
    images.apply({1, 1, 1}, *display);
    ASSERT_TRUE(images.edits().contains(output));
    EXPECT_TRUE(images.edits().at(output).verified);
    const GammaRamps warm = other_->ramps(crtc);
    EXPECT_EQ(warm.red, before.red);
    // One step of the 16-bit ramp for the rounding, one for the single-precision tables.
    EXPECT_LE(largestDifference(warm.green, warmed(before.green, 0.86)), 2.0);
    EXPECT_LE(largestDifference(warm.blue, warmed(before.blue, 0.52)), 2.0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].held);
    EXPECT_EQ(events[0].output, output);
    EXPECT_EQ(events[0].crtc, crtc);
    EXPECT_EQ(events[0].original, before);

    // Another value is computed from the calibration again and holds nothing new.
    images.apply({1, 0.5, 1}, *display);
    // The blue gain changes from 0.52 to 0.76. Because the expectation is built from before and
    // not from the warm ramp, the new value must not compound on the earlier one. The event count
    // stays at 1 because the CRTC is already held.
    EXPECT_LE(largestDifference(other_->ramps(crtc).blue, warmed(before.blue, 0.76)), 2.0);
    EXPECT_EQ(events.size(), 1u);

    // Reset must restore the calibration bit for bit, drop the edit, and release the hold as a
    // second event with held false.
    images.reset(*display);
    EXPECT_EQ(other_->ramps(crtc), before);
    EXPECT_FALSE(images.edits().contains(output));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[1].held);
    EXPECT_EQ(events[1].output, output);
    EXPECT_EQ(events[1].crtc, crtc);

    // Quitting is the only other restore: the server keeps a ramp after its client is gone.
    images.apply({1.2, 1, 1.1}, *display);
    EXPECT_NE(other_->ramps(crtc), before);
    EXPECT_EQ(events.size(), 3u);
    images.shutdown();
    EXPECT_EQ(other_->ramps(crtc), before);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(events[3].held);
}

TEST_F(X11TransferTablesTest, TablesOfAnyLengthAreResampledToTheRampAndScaledTo16Bits)
{
    TransferTables& tables = platform_->transferTables();
    const DisplayID output = outputNamed("DUMMY0");
    const std::uint32_t crtc = other_->crtcOf(output);
    // Capacity must equal the CRTC's ramp length. At least 4 entries are needed so that the
    // clamping case has distinct first, second, middle and last entries.
    const std::uint32_t size = tables.capacity(output);
    ASSERT_EQ(size, other_->ramps(crtc).red.size());
    ASSERT_GE(size, 4u);
    // Ramp entry i maps to x = i / last, which runs from 0 to 1.
    const double last = double(size - 1);

    struct Case {
        const char* what;
        std::vector<float> table;
        std::function<double(double)> expected; // entry i / (size - 1) → level 0...1
    };
    // In the three-entry case the table points sit at x = 0, 0.5 and 1, so x = 0.25 expects 0.4
    // and x = 0.75 expects 0.9.
    const std::vector<Case> cases = {
        {"two entries give a straight line", {0.0f, 1.0f}, [](double x) { return x; }},
        {"three entries give two straight pieces", {0.0f, 0.8f, 1.0f},
         [](double x) { return x < 0.5 ? 1.6 * x : 0.8 + 0.4 * (x - 0.5); }},
        {"a longer table is sampled at the ramp's entries", [&] {
             std::vector<float> t(4096);
             for (std::size_t i = 0; i < t.size(); ++i)
                 t[i] = float(std::pow(double(i) / 4095.0, 2.0));
             return t;
         }(),
         [](double x) { return x * x; }},
        {"entries outside 0...1 are clamped and NaN is 0",
         [&] {
             std::vector<float> t(size, 0.5f);
             t[0] = -0.5f;
             t[1] = std::numeric_limits<float>::quiet_NaN();
             t[size - 1] = 1.5f;
             return t;
         }(),
         [&](double x) { return x == 0 ? 0.0 : x * last < 1.5 ? 0.0 : x == 1 ? 1.0 : 0.5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float>& t = c.table;
        // One table feeds all three channels, so green and blue must match red exactly.
        ASSERT_EQ(tables.install(output, std::uint32_t(t.size()), t.data(), t.data(), t.data()), kSuccess);
        const GammaRamps shown = other_->ramps(crtc);
        ASSERT_EQ(shown.red.size(), size);
        double worst = 0;
        for (std::uint32_t i = 0; i < size; ++i)
            worst = std::max(worst, std::fabs(shown.red[i] - c.expected(i / last) * 65535.0));
        EXPECT_LE(worst, 1.0);
        EXPECT_EQ(shown.green, shown.red);
        EXPECT_EQ(shown.blue, shown.red);

        // A read answers the ramp's length and its entries scaled to 0...1; a smaller buffer
        // takes the first entries.
        std::vector<float> red(size + 1, -1), green(size + 1, -1), blue(size + 1, -1);
        // The buffers hold one extra entry prefilled with -1. red[size] staying -1 shows that the
        // read writes exactly the ramp's length, and the read values must equal the 16-bit entries
        // divided by 65535 exactly.
        std::uint32_t count = 0;
        ASSERT_EQ(tables.read(output, size + 1, red.data(), green.data(), blue.data(), &count), kSuccess);
        EXPECT_EQ(count, size);
        for (std::uint32_t i = 0; i < size; ++i)
            ASSERT_EQ(red[i], float(shown.red[i] / 65535.0)) << i;
        EXPECT_EQ(red[size], -1);
        ASSERT_EQ(tables.read(output, 3, red.data(), green.data(), blue.data(), &count), kSuccess);
        EXPECT_EQ(count, 3u);
    }
}

// DUMMY2's id is looked up while the output is on and then switched off, so a known display with
// no CRTC gets tested. count is preset to 7 to show that a refused read leaves it alone. held
// counts how many times the hold callback is called, so 0 proves that no refused call took the
// CRTC.
TEST_F(X11TransferTablesTest, DisplaysWithoutARampAndUnusableTablesAreRefused)
{
    TransferTables& tables = platform_->transferTables();
    const DisplayID on = outputNamed("DUMMY0");
    const DisplayID off = outputNamed("DUMMY2");
    ASSERT_NE(off, 0u);
    ASSERT_TRUE(server_->run("xrandr --output DUMMY2 --off"));
    const std::uint32_t crtc = other_->crtcOf(on);
    const GammaRamps before = other_->ramps(crtc);
    int held = 0;
    platform_->gammaRamps().setHoldCallbacks([&](DisplayID, std::uint32_t, const GammaRamps&) { return ++held > 0; },
                                             [&](DisplayID, std::uint32_t) {});

    std::vector<float> t(256, 0.25f), red(256), green(256), blue(256);
    std::uint32_t count = 7;
    struct Case {
        const char* what;
        DisplayID display;
    };
    for (const Case& c : {Case{"an output switched off", off}, Case{"an unknown display", 0x7FFFu},
                          Case{"no display", 0u}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tables.capacity(c.display), 0u);
        EXPECT_EQ(tables.read(c.display, 256, red.data(), green.data(), blue.data(), &count), kIllegalArgument);
        EXPECT_EQ(count, 7u);
        EXPECT_EQ(tables.install(c.display, 256, t.data(), t.data(), t.data()), kIllegalArgument);
    }
    // Tables that no display takes, and missing buffers, change nothing.
    EXPECT_EQ(tables.install(on, 1, t.data(), t.data(), t.data()), kIllegalArgument);
    const std::vector<float> huge(65537, 0.25f);
    EXPECT_EQ(tables.install(on, 65537, huge.data(), huge.data(), huge.data()), kIllegalArgument);
    EXPECT_EQ(tables.install(on, 256, t.data(), nullptr, t.data()), kIllegalArgument);
    EXPECT_EQ(tables.read(on, 256, red.data(), green.data(), blue.data(), nullptr), kIllegalArgument);
    EXPECT_EQ(other_->ramps(crtc), before);
    EXPECT_EQ(held, 0);

    // Installing what the CRTC shows already holds nothing.
    ASSERT_EQ(tables.read(on, 256, red.data(), green.data(), blue.data(), &count), kSuccess);
    ASSERT_EQ(tables.install(on, count, red.data(), green.data(), blue.data()), kSuccess);
    EXPECT_EQ(held, 0);
    EXPECT_EQ(other_->ramps(crtc), before);
}

} // namespace
} // namespace vantile::platform::x11

#endif
