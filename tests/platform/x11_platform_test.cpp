// The X11 platform against a real X server: Xorg with the dummy video driver.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/x11/randr_snapshot.h"
#include "platform/x11/x11_platform.h"
#include "support/dummy_x_server.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

namespace vantile::platform::x11 {
namespace {

// One connected, active output as `xrandr --query` shows it.
struct XrandrOutput {
    // Set when the output's header line carries the word "primary".
    bool primary = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string current; // "WxH@rate"
    // Every mode listed under the output, each as a modeKey string, so listings compare as plain
    // sets.
    std::set<std::string> modes;
    // Compares every field, modes included, so two parsed listings are equal only if geometry,
    // primary flag, current mode and mode sets all agree.
    bool operator==(const XrandrOutput&) const = default;
    // GoogleTest calls this to print a value in a failure message; the mode set is left out to
    // keep messages short.
    friend void PrintTo(const XrandrOutput& o, std::ostream* out)
    {
        *out << (o.primary ? "primary " : "") << o.width << "x" << o.height << "+" << o.x << "+" << o.y << " "
             << o.current;
    }
};

std::string modeKey(int w, int h, double rate)
{
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d@%.2f", w, h, rate);
    return text;
}

// Maps each connected output that has a geometry to its state: header lines at column 0 open an
// output, and the indented lines under it list its modes.
std::map<std::string, XrandrOutput> parseXrandr(const std::string& text)
{
    std::map<std::string, XrandrOutput> outputs;
    std::istringstream in(text);
    // Points into the map; std::map keeps element addresses stable across later inserts, so the
    // pointer stays valid while further outputs are added.
    XrandrOutput* open = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        std::istringstream words(line);
        // A line at column 0 is a header, either for the screen or for an output. "Screen 0:
        // minimum ..." gives the state "0:" and is dropped by the check below.
        if (line[0] != ' ') {
            open = nullptr;
            std::string name, state, word;
            // For "DUMMY1 connected primary 1920x1080+0+0 (normal ...", name is DUMMY1 and state
            // is "connected"; the remaining words are scanned next.
            words >> name >> state;
            if (state != "connected")
                continue;
            XrandrOutput o;
            // Stops at the first word that reads as WxH+X+Y, so the rotation and size words after
            // it are never read.
            while (words >> word) {
                if (word == "primary")
                    o.primary = true;
                else if (std::sscanf(word.c_str(), "%dx%d+%d+%d", &o.width, &o.height, &o.x, &o.y) == 4)
                    break;
            }
            if (o.width == 0)
                continue; // connected but switched off
            // Stores the output, then keeps its address so the indented mode lines that follow are
            // added to it.
            open = &(outputs[name] = o);
            continue;
        }
        // Mode lines under disconnected or switched-off outputs are skipped, since no output is
        // open.
        if (!open)
            continue;
        std::string size, word;
        words >> size;
        int w = 0, h = 0;
        // Only lines that begin with WxH are modes; a named mode such as "1280x720_60" still
        // yields 1280 and 720.
        if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2)
            continue;
        while (words >> word) {
            // strtod reads only the leading number, so "60.00*+" yields 60.0 and the markers are
            // ignored.
            const double rate = std::strtod(word.c_str(), nullptr);
            open->modes.insert(modeKey(w, h, rate));
            // The star marks the mode the output is showing now.
            if (word.find('*') != std::string::npos)
                open->current = modeKey(w, h, rate);
        }
    }
    return outputs;
}

// Each test gets its own dummy X server from SetUp, held in server_ for the test's lifetime.
class X11PlatformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        // On failure, start fills why with the reason, which is then shown in the skip message.
        server_ = test::DummyXServer::start(&why);
        // GTEST_SKIP in SetUp skips the test body, so machines without the dummy driver report
        // skips, not failures.
        if (!server_)
            GTEST_SKIP() << "The X11 platform tests need a dummy X server: " << why;
        // Three outputs, one of them in a mode of our own.
        ASSERT_TRUE(server_->showOutputs());
    }

    // Runs a shell command through the server helper; out, if given, receives its output.
    bool sh(const std::string& command, std::string* out = nullptr) { return server_->run(command, out); }

    // Uses EXPECT, not ASSERT, because GoogleTest's ASSERT macros only work in functions returning
    // void; callers ASSERT on the returned pointer.
    std::unique_ptr<X11Platform> openPlatform()
    {
        std::string why;
        auto platform = X11Platform::open(server_->display(), &why);
        EXPECT_TRUE(platform) << why;
        return platform;
    }

    // Matches the name the platform reports, which is the EDID monitor name once an EDID is set
    // (see "Studio 27" below). Returns 0 when no online screen has that name, for instance after
    // the output is switched off.
    DisplayID outputNamed(X11Platform& platform, const std::string& name)
    {
        for (const ScreenInfo& s : platform.screens().screens())
            if (s.localizedName == name)
                return DisplayID(std::get<double>(s.number));
        return 0;
    }

    std::unique_ptr<test::DummyXServer> server_;
};

TEST_F(X11PlatformTest, ListingMatchesXrandr)
{
    std::string text;
    ASSERT_TRUE(sh("xrandr --query", &text));
    const auto expected = parseXrandr(text);
    ASSERT_EQ(expected.size(), 3u) << text;
    // The display services place the main display's top left at 0, 0.
    int mainX = 0, mainY = 0;
    // The platform measures from the primary output's top left. With DUMMY0 at 0,0 and the primary
    // DUMMY1 at 1920,0 in xrandr, DUMMY0's expected bounds start at -1920.
    for (const auto& [name, o] : expected)
        if (o.primary) {
            mainX = o.x;
            mainY = o.y;
        }

    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    DisplayServices& ds = platform->displays();
    std::uint32_t count = 0;
    // First call with no buffer only reports the count; the second fills a buffer of that size.
    ASSERT_EQ(ds.onlineDisplays(0, nullptr, &count), kSuccess);
    ASSERT_EQ(count, 3u);
    std::vector<DisplayID> ids(count);
    ASSERT_EQ(ds.onlineDisplays(count, ids.data(), &count), kSuccess);

    // Display IDs are mapped to output names so each ID can be matched to its xrandr entry.
    std::map<DisplayID, std::string> names;
    for (const ScreenInfo& s : platform->screens().screens())
        names[DisplayID(std::get<double>(s.number))] = s.localizedName;
    for (DisplayID id : ids) {
        SCOPED_TRACE(names[id]);
        ASSERT_TRUE(expected.contains(names[id]));
        const XrandrOutput& x = expected.at(names[id]);
        EXPECT_EQ(ds.isMain(id), x.primary);
        EXPECT_EQ(ds.mainDisplay() == id, x.primary);
        // Bounds are the xrandr geometry shifted by the primary output's position.
        EXPECT_EQ(ds.bounds(id), (Rect{double(x.x - mainX), double(x.y - mainY), double(x.width), double(x.height)}));
        ModeRef current = ds.currentMode(id);
        ASSERT_TRUE(current);
        EXPECT_EQ(modeKey(current->width, current->height, current->refreshRate), x.current);
        std::set<std::string> modes;
        const std::vector<ModeRef> all = ds.allModes(id, true).value();
        for (const ModeRef& m : all)
            modes.insert(modeKey(m->width, m->height, m->refreshRate));
        EXPECT_EQ(modes, x.modes);
        EXPECT_FALSE(ds.isBuiltin(id));
        EXPECT_EQ(ds.mirrorSource(id), 0u);
        // DUMMY outputs carry no EDID at start.
        EXPECT_FALSE(ds.uuid(id)) << "no EDID, no UUID";
    }
    // The mode of our own has its rate from its timing: 74.25 MHz / (1650 × 750) = 60 Hz.
    ModeRef own = ds.currentMode(outputNamed(*platform, "DUMMY1"));
    ASSERT_TRUE(own);
    EXPECT_DOUBLE_EQ(own->refreshRate, 60.0);
    // Logical width equals pixel width for this mode.
    EXPECT_EQ(own->width, own->pixelWidth);
}

// Builds a 128-byte EDID with the given identity and monitor name.
Bytes makeEdid(std::uint16_t vendor, std::uint16_t model, std::uint32_t serial, const std::string& name)
{
    // Fixed 8-byte EDID header, then vendor as a big-endian word at 8–9, model little-endian at
    // 10–11, serial little-endian at 12–15, and version 1.4 at 18–19.
    Bytes e(128, 0);
    const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(header, header + 8, e.begin());
    e[8] = std::uint8_t(vendor >> 8);
    e[9] = std::uint8_t(vendor);
    e[10] = std::uint8_t(model);
    e[11] = std::uint8_t(model >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
    e[18] = 1;
    e[19] = 4;
    // The 18-byte descriptor at offset 72 is tagged 0xFC, a monitor-name descriptor, whose 13 text
    // bytes start at offset 5.
    e[72 + 3] = 0xFC;
    // Names longer than 13 bytes are cut, as "A very long m" in RandrReading shows; shorter ones
    // end in a newline and are padded with spaces, so "Studio 27" becomes "Studio 27\n" plus three
    // spaces.
    std::string text = name.substr(0, 13);
    if (text.size() < 13)
        text += '\n';
    text.resize(13, ' ');
    std::copy(text.begin(), text.end(), e.begin() + 72 + 5);
    return e;
}

// Sets the EDID from a separate X connection, so the platform sees a change made by another
// client.
void setEdid(const std::string& display, DisplayID output, const Bytes& edid)
{
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 4, "EDID"), nullptr);
    // Replaces the output's EDID property with the bytes as 8-bit items.
    xcb_randr_change_output_property(c, output, atom->atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                     std::uint32_t(edid.size()), edid.data());
    std::free(atom);
    // A round trip makes the server handle the property change before the connection closes; the
    // reply itself is only freed.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

TEST_F(X11PlatformTest, EdidGivesNameIdentityAndAStableUuid)
{
    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    const DisplayID id = outputNamed(*platform, "DUMMY2");
    ASSERT_NE(id, 0u);
    // The test then expects vendor 0x10AC, model 0x4321 and serial 0x01020304 read back from this
    // EDID.
    setEdid(server_->display(), id, makeEdid(0x10AC, 0x4321, 0x01020304, "Studio 27"));

    DisplayServices& ds = platform->displays();
    EXPECT_EQ(ds.vendorNumber(id), 0x10ACu);
    EXPECT_EQ(ds.modelNumber(id), 0x4321u);
    EXPECT_EQ(ds.serialNumber(id), 0x01020304u);
    // With an EDID, the screen's name comes from the monitor-name descriptor instead of the
    // connector.
    EXPECT_EQ(outputNamed(*platform, "Studio 27"), id);
    const std::optional<std::string> uuid = ds.uuid(id);
    ASSERT_TRUE(uuid);
    EXPECT_EQ(ds.displayForUuid(*uuid), id);
    // The information dictionary carries the raw EDID, all 128 bytes.
    auto info = platform->displayInformation().createInfoDictionary(id);
    ASSERT_TRUE(info);
    EXPECT_EQ(std::get<Bytes>(info->at(DisplayInformation::kEDIDKey)).size(), 128u);

    // A new connection (as after a restart) computes the same UUID; the same monitor on another
    // connector gets another one.
    auto again = openPlatform();
    // A second platform instance yields the same UUID for the same output.
    EXPECT_EQ(again->displays().uuid(id), uuid);
    const DisplayID other = outputNamed(*platform, "DUMMY1");
    setEdid(server_->display(), other, makeEdid(0x10AC, 0x4321, 0x01020304, "Studio 27"));
    ASSERT_TRUE(ds.uuid(other));
    // Identical EDIDs on two connectors still give different UUIDs, so the UUID depends on the
    // connector as well.
    EXPECT_NE(ds.uuid(other), uuid);
}

TEST_F(X11PlatformTest, SameAreaIsAMirrorOfTheMainDisplayAndOffOutputsAreOffline)
{
    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    DisplayServices& ds = platform->displays();
    const DisplayID main = outputNamed(*platform, "DUMMY1");
    const DisplayID third = outputNamed(*platform, "DUMMY2");
    // DUMMY3 starts switched off; here it is turned on over DUMMY1's area, which makes it a mirror
    // of the main display.
    ASSERT_TRUE(sh("xrandr --output DUMMY3 --mode 1280x720_60 --same-as DUMMY1"));
    // Looked up after the change, with no explicit refresh of the platform.
    const DisplayID mirror = outputNamed(*platform, "DUMMY3");
    ASSERT_NE(mirror, 0u);
    EXPECT_EQ(ds.mirrorSource(mirror), main);
    EXPECT_EQ(ds.mirrorSource(main), 0u);
    EXPECT_TRUE(ds.isInMirrorSet(main));
    EXPECT_FALSE(ds.isInMirrorSet(third));
    EXPECT_EQ(ds.bounds(mirror), ds.bounds(main));

    ASSERT_TRUE(sh("xrandr --output DUMMY2 --off"));
    EXPECT_FALSE(ds.isOnline(third));
    // An output that is off no longer appears among the screens, so its name resolves to 0.
    EXPECT_EQ(outputNamed(*platform, "DUMMY2"), 0u);
    std::uint32_t count = 0;
    ASSERT_EQ(ds.onlineDisplays(0, nullptr, &count), kSuccess);
    // Three online displays remain: DUMMY3 was added, DUMMY2 removed.
    EXPECT_EQ(count, 3u);
}

TEST_F(X11PlatformTest, TheProgramChoosesTheX11PlatformAsTheEnvironmentSays)
{
    const std::map<std::string, std::string> session = {
        {"DISPLAY", server_->display()}, {"XDG_SESSION_TYPE", "x11"}, {"VANTILE_PLATFORM", ""}};
    // An X11 session with a reachable server and no world: the real outputs.
    test::RunResult real = test::runVantile({"--list-displays"}, session);
    ASSERT_EQ(real.status, 0) << real.err;
    EXPECT_NE(real.out.find("\"name\" : \"DUMMY1\""), std::string::npos) << real.out;
    // DUMMY3 is off at start, so the real listing lacks it.
    EXPECT_EQ(real.out.find("\"name\" : \"DUMMY3\""), std::string::npos) << real.out;

    // A world wins over the session; VANTILE_PLATFORM wins over both.
    auto withWorld = session;
    // This world file makes the program use the simulated platform.
    withWorld["VANTILE_WORLD"] = std::string(VANTILE_SOURCE_DIR) + "/src/platform/sim/default-world.json";
    test::RunResult simulated = test::runVantile({"--list-displays"}, withWorld);
    ASSERT_EQ(simulated.status, 0) << simulated.err;
    EXPECT_EQ(simulated.out.find("DUMMY"), std::string::npos) << simulated.out;
    withWorld["VANTILE_PLATFORM"] = "x11";
    EXPECT_NE(test::runVantile({"--list-displays"}, withWorld).out.find("DUMMY1"), std::string::npos);

    // startx and xinit set no session type (or "tty"): a reachable server is the desktop all the
    // same. An X11 session whose server does not answer is refused, never simulated.
    struct Row {
        const char* session;
        std::string display;
        int status;
        bool real;
    };
    // The first two rows are sessions without type "x11" whose server answers; the last two are
    // X11 sessions whose DISPLAY reaches no server.
    for (const Row& row : {Row{"", server_->display(), 0, true}, Row{"tty", server_->display(), 0, true},
                           Row{"x11", ":4711", 1, false}, Row{"x11", "", 1, false}}) {
        SCOPED_TRACE(std::string(row.session) + " at \"" + row.display + "\"");
        const test::RunResult run = test::runVantile(
            {"--list-displays"}, {{"DISPLAY", row.display}, {"XDG_SESSION_TYPE", row.session}, {"VANTILE_PLATFORM", ""}});
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_EQ(run.out.find("DUMMY1") != std::string::npos, row.real) << run.out;
        // The simulated world's panel must never show up, so no case falls back to simulation.
        EXPECT_EQ(run.out.find("Built-in Panel"), std::string::npos) << run.out;
        if (row.status) {
            EXPECT_EQ(run.err, "vantile: No X server answers at DISPLAY \"" + row.display + "\".\n");
        }
    }
}

// Begins a configuration, lets body fill it, and completes it for the login session, returning
// complete's status. A failed begin is recorded, but body still runs.
std::int32_t transaction(DisplayConfigurator& configurator, const std::function<void(ConfigRef)>& body)
{
    ConfigRef config;
    EXPECT_EQ(configurator.begin(&config), kSuccess);
    body(config);
    return configurator.complete(config, configscope::kLoginSession);
}

TEST_F(X11PlatformTest, TransactionsChangeModeOriginMainMirrorAndSwitchOutputsOffAndOn)
{
    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    DisplayServices& ds = platform->displays();
    DisplayConfigurator& configurator = platform->configurator();
    const DisplayID first = outputNamed(*platform, "DUMMY0");
    const DisplayID second = outputNamed(*platform, "DUMMY1");
    const DisplayID third = outputNamed(*platform, "DUMMY2");
    std::string text;

    // A mode and a move, together; cancelled first, which changes nothing.
    ModeRef small;
    // Picks a 1280x720 mode of DUMMY2; if several rates exist, the last one listed wins.
    const std::vector<ModeRef> modes = ds.allModes(third, true).value();
    for (const ModeRef& m : modes)
        if (m->width == 1280 && m->height == 720)
            small = m;
    ASSERT_TRUE(small);
    ConfigRef dropped;
    ASSERT_EQ(configurator.begin(&dropped), kSuccess);
    ASSERT_EQ(configurator.configureMode(dropped, third, small), kSuccess);
    // Cancelling discards the pending mode, so DUMMY2 keeps its 1024-pixel width.
    ASSERT_EQ(configurator.cancel(dropped), kSuccess);
    EXPECT_EQ(ds.currentMode(third)->width, 1024);
    // Mode and origin go into one configuration and are applied together by complete.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) {
                  EXPECT_EQ(configurator.configureMode(c, third, small), kSuccess);
                  EXPECT_EQ(configurator.configureOrigin(c, third, 3200, 0), kSuccess);
              }),
              kSuccess);
    ASSERT_TRUE(sh("xrandr --query", &text));
    EXPECT_EQ(parseXrandr(text).at("DUMMY2").current, "1280x720@60.00");
    // The new origin is relative to the main display, not to xrandr's screen origin.
    EXPECT_EQ(ds.bounds(third), (Rect{3200, 0, 1280, 720}));

    // The main display: the one moved to the origin becomes the primary output, and the X
    // screen starts at the layout's top left.
    EXPECT_EQ(ds.bounds(first), (Rect{-1920, 0, 1920, 1080}));
    // Moving DUMMY0 to 0,0 makes it main. In xrandr the screen starts at the leftmost output,
    // DUMMY2 at -1280, so DUMMY2 lands at x 0 and DUMMY0 at x 1280.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) {
                  EXPECT_EQ(configurator.configureOrigin(c, first, 0, 0), kSuccess);
                  EXPECT_EQ(configurator.configureOrigin(c, second, 1920, 0), kSuccess);
                  EXPECT_EQ(configurator.configureOrigin(c, third, -1280, 0), kSuccess);
              }),
              kSuccess);
    EXPECT_EQ(ds.mainDisplay(), first);
    EXPECT_EQ(ds.bounds(first), (Rect{0, 0, 1920, 1080}));
    EXPECT_EQ(ds.bounds(third), (Rect{-1280, 0, 1280, 720}));
    ASSERT_TRUE(sh("xrandr --query", &text));
    const auto shown = parseXrandr(text);
    EXPECT_TRUE(shown.at("DUMMY0").primary);
    EXPECT_FALSE(shown.at("DUMMY1").primary);
    EXPECT_EQ(std::pair(shown.at("DUMMY0").x, shown.at("DUMMY2").x), std::pair(1280, 0));

    // A mirror takes its source's place and size; a chain is refused.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) { configurator.configureMirror(c, third, second); }),
              kSuccess);
    EXPECT_EQ(ds.mirrorSource(third), second);
    EXPECT_EQ(ds.bounds(third), ds.bounds(second));
    ConfigRef chain;
    ASSERT_EQ(configurator.begin(&chain), kSuccess);
    // DUMMY2 already mirrors DUMMY1, so mirroring DUMMY2 would chain two mirrors.
    EXPECT_EQ(configurator.configureMirror(chain, first, third), kIllegalArgument);
    configurator.cancel(chain);
    // A source of 0 ends the mirroring.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) { configurator.configureMirror(c, third, 0); }), kSuccess);
    EXPECT_EQ(ds.mirrorSource(third), 0u);
    EXPECT_FALSE(ds.isInMirrorSet(second));

    // Switched off, the output is offline; switched on, it is back with its identifier.
    DisplayEnabling& enabling = platform->displayEnabling();
    // An argument of 0 switches the output off and 1 switches it back on; both go through an
    // ordinary transaction.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) { enabling.configureEnabled(c, third, 0); }), kSuccess);
    EXPECT_FALSE(ds.isOnline(third));
    ASSERT_TRUE(sh("xrandr --query", &text));
    EXPECT_FALSE(parseXrandr(text).contains("DUMMY2"));
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) { enabling.configureEnabled(c, third, 1); }), kSuccess);
    EXPECT_TRUE(ds.isOnline(third));
    // The enabling function is registered under its private name.
    EXPECT_TRUE(platform->privateNames().lookup(DisplayEnabling::kFunctionName));
}

TEST_F(X11PlatformTest, AnUpdateTheServerRefusesLeavesTheScreenAsItWas)
{
    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    DisplayServices& ds = platform->displays();
    DisplayConfigurator& configurator = platform->configurator();
    const DisplayID second = outputNamed(*platform, "DUMMY1");
    const DisplayID third = outputNamed(*platform, "DUMMY2");
    std::string before;
    ASSERT_TRUE(sh("xrandr --query", &before));

    // Past the screen's largest size: the server refuses the screen, after the moved output
    // was switched off on the way.
    EXPECT_EQ(transaction(configurator, [&](ConfigRef c) {
                  // An origin of 30000 needs a screen larger than the server allows, so complete
                  // fails.
                  EXPECT_EQ(configurator.configureOrigin(c, third, 30000, 0), kSuccess);
                  EXPECT_EQ(configurator.configureOrigin(c, second, 0, 768), kSuccess);
              }),
              kFailure);
    std::string after;
    ASSERT_TRUE(sh("xrandr --query", &after));
    // Every output, mode and position in xrandr's listing matches the one taken before the failed
    // update.
    EXPECT_EQ(parseXrandr(after), parseXrandr(before));
    // The platform's own view also keeps the starting layout: DUMMY2 below and left of the main
    // DUMMY1.
    EXPECT_EQ(ds.bounds(third), (Rect{-1920, 1080, 1024, 768}));
    EXPECT_EQ(ds.bounds(second), (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(ds.mainDisplay(), second);
}

TEST_F(X11PlatformTest, ChangesOfAnyClientReachTheCallbacksOnTheMainThread)
{
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    // Callbacks are delivered through Qt's event loop, so the test needs a QCoreApplication to
    // pump events on this thread.
    QCoreApplication app(argc, argv);
    auto platform = openPlatform();
    ASSERT_TRUE(platform);
    const DisplayID third = outputNamed(*platform, "DUMMY2");
    std::map<DisplayID, std::uint32_t> seen;
    std::uint64_t token = 0;
    ASSERT_EQ(platform->configurator().addReconfigurationCallback(
                  [&](DisplayID d, std::uint32_t flags) { seen[d] |= flags; }, &token),
              kSuccess);
    // The move comes from xrandr, another client, not from this platform.
    ASSERT_TRUE(sh("xrandr --output DUMMY2 --pos 0x1200"));
    // The first wait gets up to five seconds; the second wait's deadline is five seconds later.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen.contains(third) && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Only the moved bit is required; other flags may come with it.
    EXPECT_EQ(seen[third] & reconfigflags::kMoved, reconfigflags::kMoved);
    // Cleared so the second wait reacts only to the switch-off.
    seen.clear();
    ASSERT_TRUE(sh("xrandr --output DUMMY2 --off"));
    while (!seen.contains(third) && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(5))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Switching off must report exactly the disabled flag.
    EXPECT_EQ(seen[third], reconfigflags::kDisabled);
    EXPECT_EQ(platform->configurator().removeReconfigurationCallback(token), kSuccess);
}

// Runs without the fixture, because it needs no server.
TEST(X11PlatformChoice, AskingForX11WithoutAServerFailsWithASentence)
{
    for (const std::map<std::string, std::string>& env :
         {std::map<std::string, std::string>{{"VANTILE_PLATFORM", "x11"}, {"DISPLAY", ":4711"}},
          std::map<std::string, std::string>{{"VANTILE_PLATFORM", "x11"}, {"DISPLAY", ""}}}) {
        test::RunResult run = test::runVantile({"--list-displays"}, env);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("No X server answers at DISPLAY"), std::string::npos) << run.err;
    }
    // The platform name is case-sensitive, so "X11" is rejected with a sentence naming the allowed
    // values.
    test::RunResult typo = test::runVantile({"--list-displays"}, {{"VANTILE_PLATFORM", "X11"}});
    EXPECT_EQ(typo.status, 1);
    EXPECT_NE(typo.err.find("VANTILE_PLATFORM must be \"x11\", \"gnome\", \"kde\" or \"sim\", not \"X11\"."),
              std::string::npos)
        << typo.err;
}

TEST(RandrReading, EdidAndTimings)
{
    // All zeros lacks the EDID header, and 64 bytes is too short.
    EXPECT_FALSE(readEdid(Bytes(128, 0)));
    EXPECT_FALSE(readEdid(Bytes(64, 0xFF)));
    auto facts = readEdid(makeEdid(0x4C2D, 0x0F12, 7, "A very long monitor name"));
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->name, "A very long m");
    EXPECT_EQ(facts->vendor, 0x4C2Du);
    EXPECT_EQ(facts->model, 0x0F12u);
    EXPECT_EQ(facts->serial, 7u);
    // 1080i: the interlaced field rate doubles; a double-scanned mode halves.
    EXPECT_NEAR(modeRate(74250000, 2200, 1125, 0x10), 60.0, 1e-9);
    EXPECT_NEAR(modeRate(148500000, 2200, 1125, 0), 60.0, 1e-9);
    // 25.175 MHz / (800 × 525) ≈ 59.94 Hz, halved by the double-scan flag 0x20 to about 29.97.
    EXPECT_NEAR(modeRate(25175000, 800, 525, 0x20), 29.97, 0.01);
    // Zero totals give 0 instead of a division by zero.
    EXPECT_EQ(modeRate(1, 0, 0, 0), 0.0);
    // The RandR rotation bits 2 and 8 mean 90 and 270 degrees.
    EXPECT_EQ(rotationDegrees(2), 90);
    EXPECT_EQ(rotationDegrees(8), 270);
}

} // namespace
} // namespace vantile::platform::x11

#endif
