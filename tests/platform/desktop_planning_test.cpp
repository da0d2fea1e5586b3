// The desktop planners on states their compositor or server may report, however odd: what
// cannot be planned is refused, never read past, overflowed or thrown through.
#include "platform/display_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <variant>

#ifdef VANTILE_HAVE_GNOME_PLATFORM

#include "platform/gnome/gnome_held_monitors.h"
#include "platform/gnome/layout_plan.h"

namespace vantile::platform::gnome {
namespace {

// One 1920x1080@60 mode, preferred and offering scales 1 and 2. Passing current as false gives a
// monitor with no current mode.
MutterMonitor monitor(const std::string& connector, bool current = true)
{
    MutterMonitor m;
    m.connector = connector;
    MutterMode mode;
    mode.id = "1920x1080@60";
    mode.width = 1920;
    mode.height = 1080;
    mode.rate = 60;
    mode.scales = {1, 2};
    mode.current = current;
    mode.preferred = true;
    m.modes = {mode};
    return m;
}

MutterLogical logical(int x, int y, std::vector<std::string> connectors, bool primary = false)
{
    MutterLogical l;
    l.x = x;
    l.y = y;
    l.primary = primary;
    l.connectors = std::move(connectors);
    return l;
}

// DP-1 is primary at 0 and HDMI-1 sits to its right at 1920. identify runs after monitors and
// logicals are filled in and before any id is read.
MutterState twoMonitors()
{
    MutterState s;
    s.logicalLayout = true;
    s.monitors = {monitor("DP-1"), monitor("HDMI-1")};
    s.logicals = {logical(0, 0, {"DP-1"}, true), logical(1920, 0, {"HDMI-1"})};
    s.identify();
    return s;
}

// Dereferences the lookup unchecked, so the connector must be in the state.
DisplayID idOf(const MutterState& s, const std::string& connector) { return s.monitor(connector)->id; }

// Builds settings by letting the caller set just the fields it asks for.
template <typename Set>
MonitorSettings asking(Set set)
{
    MonitorSettings p;
    set(p);
    return p;
}

TEST(GnomeLayoutPlan, LogicalMonitorShowingNothingIsLeftOut)
{
    // The logical monitor of a monitor without a current mode comes first: the ones after it
    // are found by their place in the state, with or without settings.
    MutterState s;
    s.logicalLayout = true;
    s.monitors = {monitor("DP-1", false), monitor("HDMI-1")};
    // Both logical monitors claim 0,0. The one of DP-1, which has no current mode, is listed
    // first.
    s.logicals = {logical(0, 0, {"DP-1"}), logical(0, 0, {"HDMI-1"}, true)};
    s.identify();
    for (const std::map<DisplayID, MonitorSettings>& settings :
         {std::map<DisplayID, MonitorSettings>{},
          std::map<DisplayID, MonitorSettings>{{idOf(s, "HDMI-1"), asking([](auto& p) { p.transform = 1u; })}}}) {
        // Runs once with no settings and once with a transform for HDMI-1, so matching by place
        // holds either way.
        const auto planned = planLayout(s, settings, {});
        ASSERT_TRUE(std::holds_alternative<LayoutPlan>(planned));
        const LayoutPlan& plan = std::get<LayoutPlan>(planned);
        // Only HDMI-1's logical monitor is planned, and it keeps its primary flag.
        ASSERT_EQ(plan.layout.size(), 1u);
        EXPECT_EQ(plan.layout[0].monitors.front().connector, "HDMI-1");
        EXPECT_TRUE(plan.layout[0].primary);
    }
}

TEST(GnomeLayoutPlan, PositionsAndSizesBeyondReachAreRefused)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* what;
        int x;
        int width;
        double scale;
    };
    for (const Case& c : {Case{"far right", kMax, 1920, 1}, Case{"far left", kMin, 1920, 1},
                          Case{"wide mode", 1920, kMax, 1}, Case{"tiny scale", 1920, 1920, 1e-9}}) {
        SCOPED_TRACE(c.what);
        MutterState s = twoMonitors();
        // Each case makes the second logical monitor's position, its scale or its mode width
        // extreme.
        s.logicals[1].x = c.x;
        s.logicals[1].scale = c.scale;
        s.monitors[1].modes[0].width = c.width;
        try {
            // The request for DP-1 starts planning, and with these values it must throw
            // ConfigurationRefused carrying kLayoutOutOfReach.
            planLayout(s, {{idOf(s, "DP-1"), asking([](auto& p) { p.mode = std::pair{"1920x1080@60", 2}; })}}, {});
            ADD_FAILURE() << "planned";
        } catch (const ConfigurationRefused& e) {
            EXPECT_STREQ(e.what(), kLayoutOutOfReach);
        }
    }
    // An origin asked for beyond reach names a place there is not.
    const MutterState s = twoMonitors();
    // An origin the caller asks for is answered with a code rather than thrown: the variant holds
    // kIllegalArgument.
    const auto planned = planLayout(s, {{idOf(s, "HDMI-1"), asking([&](auto& p) { p.origin = std::pair{kMin, 0}; })}}, {});
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(planned));
    EXPECT_EQ(std::get<std::int32_t>(planned), kIllegalArgument);
}

TEST(GnomeLayoutPlan, MirrorOfAMonitorOnTheSameConnectorIsRefused)
{
    MutterState s;
    s.logicalLayout = true;
    // Two monitors share a connector. identify still gives them distinct ids, which the assertion
    // checks before one is mirrored onto the other.
    s.monitors = {monitor("DP-1"), monitor("DP-1")};
    s.logicals = {logical(0, 0, {"DP-1"}, true)};
    s.identify();
    ASSERT_NE(s.monitors[0].id, s.monitors[1].id);
    const auto planned = planLayout(s, {{s.monitors[0].id, asking([&](auto& p) { p.mirror = s.monitors[1].id; })}}, {});
    ASSERT_TRUE(std::holds_alternative<std::int32_t>(planned));
    EXPECT_EQ(std::get<std::int32_t>(planned), kIllegalArgument);
}

TEST(GnomeHeldLook, OddValuesOfTheCompositorStayInRange)
{
    MutterState s = twoMonitors();
    s.logicals[0].x = std::numeric_limits<int>::min();
    s.logicals[1].x = std::numeric_limits<int>::max();
    const MonitorLook look = GnomeHeldMonitors::lookOf(s, *s.monitor("HDMI-1"));
    // HDMI-1's x at the int maximum is reported as it stands.
    EXPECT_EQ(look.x, std::numeric_limits<int>::max());

    // A monitor switched off since is switched on again with what it held; a scale no monitor can
    // have keeps the present one, a fractional one comes back.
    MutterState now = twoMonitors();
    // Dropping HDMI-1's logical monitor leaves that monitor switched off in the present state.
    now.logicals.pop_back();
    for (double scale : {std::nan(""), 1e300, -1e300, 0.0, 2.5}) {
        MonitorLook before = GnomeHeldMonitors::lookOf(twoMonitors(), *s.monitor("HDMI-1"));
        before.scale = scale;
        GnomeHeldMonitors::Table table;
        table[idOf(now, "HDMI-1")] = {before, std::nullopt};
        const auto settings = GnomeHeldMonitors::restoring(now, table);
        ASSERT_EQ(settings.count(idOf(now, "HDMI-1")), 1u);
        const MonitorSettings& p = settings.at(idOf(now, "HDMI-1"));
        ASSERT_TRUE(p.mode);
        // Only the fractional 2.5 is restored as asked; NaN, the huge values and zero all come
        // back as 0.
        EXPECT_EQ(p.mode->second, scale == 2.5 ? 2.5 : 0) << scale;
    }
}

} // namespace
} // namespace vantile::platform::gnome

#endif

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/x11/x11_update_plan.h"

namespace vantile::platform::x11 {
namespace {

TEST(X11UpdatePlan, ACrtcTheSnapshotLacksIsNotUsed)
{
    // An output names a CRTC the server gave no answer for (it went between two requests).
    RandrSnapshot snap;
    snap.modes[70] = {70, 1920, 1080, 60, false};
    RandrOutput shown, off;
    shown.id = 1;
    shown.crtc = 10;
    shown.crtcs = {10};
    shown.modes = {70};
    off.id = 2;
    // The off output can only use CRTC 11, which the snapshot never describes.
    off.crtcs = {11};
    off.modes = {70};
    snap.outputs = {shown, off};
    RandrCrtc crtc;
    crtc.id = 10;
    crtc.width = 1920;
    crtc.height = 1080;
    crtc.mode = 70;
    crtc.outputs = {1};
    snap.crtcs[10] = crtc;
    snap.crtcOrder = {10};
    snap.primary = 1;

    UpdatePlan plan(snap, true);
    // The undescribed CRTC is neither free nor a target.
    EXPECT_FALSE(plan.isFree(11));
    EXPECT_EQ(plan.targets.count(11), 0u);

    PlannedUpdate planned;
    std::int32_t code = kSuccess;
    X11Pending on;
    on.enabled = true;
    const auto remembered = [](DisplayID) { return std::optional<X11Configurator::Target>(); };
    // Switching output 2 on then answers kFailure instead of reading past the snapshot or
    // throwing.
    EXPECT_NO_THROW(code = planUpdate(snap, {{2, on}}, true, remembered, planned));
    EXPECT_EQ(code, kFailure);
    // The guardian's restore, in the X screen's space.
    EXPECT_NO_THROW(code = planUpdate(snap, {{2, on}}, false, remembered, planned));
    EXPECT_EQ(code, kFailure);
}

} // namespace
} // namespace vantile::platform::x11

#endif
