/*
 * Provides three test desktops behind the Host interface (Xorg with a dummy driver, headless
 * mutter and virtual kwin_wayland), plus helpers that compare, print and check layouts. Each start
 * function first launches the desktop process, then opens a second connection to it, and hands
 * both to the host. The host uses that connection, or the desktop's own xrandr tool, to read the
 * layout into a Desktop map and to change it as an outside program would. gaps() then checks that
 * a read layout forms one connected, non-overlapping area.
 */
#include "hosts.h"

#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_platform.h"
#include "support/dummy_x_server.h"
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_platform.h"
#include "support/mutter_session.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_platform.h"
#include "platform/kde/output_connection.h"
#include "support/kwin_compositor.h"
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

namespace vantile::test {

// Two switched-off outputs compare equal whatever their other fields hold; scales compare within
// 1e-4, so 1.5 and 1.50001 match.
bool Look::operator==(const Look& o) const
{
    return on == o.on
        && (!on
            || (std::tie(x, y, width, height, main, degrees, mode) == std::tie(o.x, o.y, o.width, o.height, o.main, o.degrees, o.mode)
                && std::fabs(scale - o.scale) < 1e-4));
}

// Writes one line per output in map order (sorted by name), e.g. "DUMMY0: 1920x1080+0+0 1920x1080
// scale 1 main"; rotation appears only when non-zero.
std::string describe(const Desktop& desktop)
{
    std::ostringstream text;
    for (const auto& [name, l] : desktop) {
        text << name << ": ";
        if (!l.on) {
            text << "off\n";
            continue;
        }
        text << l.width << "x" << l.height << "+" << l.x << "+" << l.y << " " << l.mode << " scale " << l.scale;
        if (l.degrees)
            text << " turned " << l.degrees;
        text << (l.main ? " main" : "") << "\n";
    }
    return text.str();
}

// Works in three passes: it gathers the rectangles of outputs that are on, tests each pair for
// overlap, then walks edge contacts from the first rectangle and names any rectangle the walk
// never reaches.
std::string gaps(const Desktop& desktop)
{
    struct Box {
        std::string name;
        int x, y, w, h;
    };
    std::vector<Box> boxes;
    for (const auto& entry : desktop) {
        const std::string& name = entry.first;
        const Look& l = entry.second;
        if (!l.on)
            continue;
        // A mirror shows the area of another: counted once.
        const bool twin = std::any_of(boxes.begin(), boxes.end(), [&](const Box& b) {
            return b.x == l.x && b.y == l.y && b.w == l.width && b.h == l.height;
        });
        if (!twin)
            boxes.push_back({name, l.x, l.y, l.width, l.height});
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            // Strict comparisons, so rectangles that only share an edge, such as x 0..1920 and
            // 1920..3200, do not overlap.
            if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                return a.name + " overlaps " + b.name;
        }
    auto touch = [](const Box& a, const Box& b) {
        // Edges must meet and the other axis must overlap by at least a pixel: a box at 0,0
        // 1920x1080 and one at 1920,1080 meet only at a corner, since 1080 < 1080 fails.
        const bool side = (a.x + a.w == b.x || b.x + b.w == a.x) && a.y < b.y + b.h && b.y < a.y + a.h;
        const bool stacked = (a.y + a.h == b.y || b.y + b.h == a.y) && a.x < b.x + b.w && b.x < a.x + a.w;
        return side || stacked;
    };
    std::set<std::size_t> reached;
    std::vector<std::size_t> next;
    // With no output on, nothing is pushed, nothing is unreached, and the result is empty.
    if (!boxes.empty())
        next.push_back(0);
    while (!next.empty()) {
        const std::size_t i = next.back();
        next.pop_back();
        // A box can be pushed by several neighbours before it is visited, so repeats are dropped
        // here.
        if (!reached.insert(i).second)
            continue;
        for (std::size_t j = 0; j < boxes.size(); ++j)
            if (!reached.contains(j) && touch(boxes[i], boxes[j]))
                next.push_back(j);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        if (!reached.contains(i))
            return boxes[i].name + " touches none of the others";
    return {};
}

namespace {

// ---- Xorg with the dummy driver, read by xrandr ----

#ifdef VANTILE_HAVE_X11_PLATFORM

class XorgHost final : public Host {
public:
    // server_ runs the xrandr commands; names_ is only consulted for output identifiers.
    XorgHost(std::unique_ptr<DummyXServer> server, std::unique_ptr<platform::x11::X11Platform> names)
        : server_(std::move(server))
        , names_(std::move(names))
    {
    }
    const char* name() const override { return "Xorg"; }

    std::unique_ptr<platform::Platform> open(std::string* why) override
    {
        return platform::x11::X11Platform::open(server_->display(), why);
    }

    // Parses "xrandr --query": unindented lines such as "DUMMY0 connected primary 1920x1080+0+0
    // (normal left ...)" describe an output, and the indented mode lines below them carry a '*' on
    // the current mode.
    Desktop desktop() override
    {
        Desktop shown;
        std::string text;
        if (!server_->run("xrandr --query", &text))
            return shown;
        std::istringstream in(text);
        std::string current;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            if (!line.empty() && line[0] != ' ') {
                std::string name, state;
                words >> name >> state;
                // Cleared before the filter so that mode lines under a skipped output are not
                // credited to the previous one.
                current.clear();
                // Keeps only connected outputs whose names start with DUMMY and sort no later than
                // "DUMMY3".
                if (state != "connected" || name.rfind("DUMMY", 0) != 0 || name > "DUMMY3")
                    continue;
                current = name;
                Look l;
                for (std::string word; words >> word;) {
                    if (word == "primary") {
                        l.main = true;
                    } else if (word[0] == '(') {
                        break;
                    } else if (int w, h, x, y; std::sscanf(word.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4) {
                        l.on = true;
                        // Resets scale to 1 and rotation to 0 while keeping the primary flag
                        // already read.
                        l = {true, x, y, w, h, 1, l.main, 0, {}};
                    } else if (l.on && (word == "left" || word == "right" || word == "inverted")) {
                        // xrandr's left turn is 90 degrees, inverted is 180 and right is 270.
                        l.degrees = word == "left" ? 90 : word == "inverted" ? 180 : 270;
                    }
                }
                // An output listed without geometry is off, and an off output is never reported as
                // main.
                if (!l.on)
                    l.main = false;
                shown[name] = l;
            } else if (!current.empty() && line.find('*') != std::string::npos) {
                std::string mode;
                // The first word of the starred mode line is the mode's name, e.g. "1280x720_60".
                words >> mode;
                shown[current].mode = mode;
            }
        }
        return shown;
    }

    bool reset() override
    {
        // Lays the outputs side by side: DUMMY1 starts at 1920, the right edge of DUMMY0, and
        // DUMMY2 at 3200, which is 1920 + 1280.
        return server_->run("xrandr --output DUMMY3 --off --output DUMMY0 --mode 1920x1080 --pos 0x0 --rotate normal"
                            " --primary --output DUMMY1 --mode 1280x720_60 --pos 1920x0 --rotate normal"
                            " --output DUMMY2 --mode 1024x768_60 --pos 3200x0 --rotate normal");
    }

    platform::DisplayID id(const std::string& output) override
    {
        // Only the output's number, which xrandr does not print.
        auto snap = names_->connection().snapshot();
        for (const platform::x11::RandrOutput& o : snap ? snap->outputs : std::vector<platform::x11::RandrOutput>{})
            if (o.name == output)
                return o.id;
        // 0 when no snapshot is available or no output has that name.
        return 0;
    }

    std::vector<std::string> outputs() const override { return {"DUMMY0", "DUMMY1", "DUMMY2"}; }

    bool otherMovesDown(const std::string& output, int dy) override
    {
        // Reads the current position first, because xrandr's --pos needs both coordinates and x
        // must stay as it is.
        const Look l = desktop()[output];
        return server_->run("xrandr --output " + output + " --pos " + std::to_string(l.x) + "x"
                            + std::to_string(l.y + dy));
    }

    bool otherSwitches(const std::string& output, bool on) override
    {
        if (!on)
            return server_->run("xrandr --output " + output + " --off");
        // Switching on restores the whole starting layout, not only this output.
        return reset();
    }

    std::map<std::string, std::string> environment() const override
    {
        return {{"VANTILE_PLATFORM", "x11"}, {"DISPLAY", server_->display()}};
    }

private:
    std::unique_ptr<DummyXServer> server_;
    std::unique_ptr<platform::x11::X11Platform> names_;
};

#endif

// ---- headless mutter on a private bus, read as another client of DisplayConfig ----

#ifdef VANTILE_HAVE_GNOME_PLATFORM

namespace gnome = platform::gnome;

class MutterHost final : public Host {
public:
    MutterHost(std::unique_ptr<MutterSession> session, std::unique_ptr<gnome::DisplayConfigBus> other)
        : session_(std::move(session))
        , other_(std::move(other))
    {
    }
    const char* name() const override { return "mutter"; }

    std::unique_ptr<platform::Platform> open(std::string* why) override
    {
        return gnome::GnomePlatform::open(session_->address(), why);
    }

    // A monitor without a logical monitor or a current mode stays off; width and height come from
    // the state's extent of the logical monitor, and mode is the current mode's id.
    Desktop desktop() override
    {
        Desktop shown;
        const std::optional<gnome::MutterState> state = other_->state();
        if (!state)
            return shown;
        for (const gnome::MutterMonitor& m : state->monitors) {
            Look l;
            const gnome::MutterLogical* logical = state->logicalOf(m.connector);
            if (logical && m.currentMode()) {
                const auto [w, h] = state->extent(*logical);
                l = {true, logical->x, logical->y, w, h, logical->scale, logical->primary, int(gnome::transformDegrees(logical->transform)), m.currentMode()->id};
            }
            shown[m.connector] = l;
        }
        return shown;
    }

    bool reset() override
    {
        const std::optional<gnome::MutterState> state = other_->state();
        if (!state)
            return false;
        std::vector<gnome::LayoutLogical> layout;
        int x = 0;
        for (const gnome::MutterMonitor& m : state->monitors) {
            // Takes the last mode flagged preferred, or the first mode when none is flagged.
            const gnome::MutterMode* preferred = nullptr;
            for (const gnome::MutterMode& mode : m.modes)
                if (!preferred || mode.preferred)
                    preferred = &mode;
            gnome::LayoutLogical l;
            // Monitors go left to right in the order mutter lists them, each at the running sum of
            // earlier widths, and the first one is primary.
            l.x = x;
            l.primary = layout.empty();
            l.monitors = {{m.connector, preferred->id}};
            x += preferred->width;
            layout.push_back(l);
        }
        // The state's serial goes with the change, and it is applied temporarily; only the applied
        // outcome counts as success.
        return other_->apply(state->serial, gnome::ApplyMethod::temporary, layout)
            == gnome::DisplayConfigBus::Outcome::applied;
    }

    // Derived from the connector name alone, without asking the bus.
    platform::DisplayID id(const std::string& output) override { return gnome::connectorIdentifier(output); }
    std::vector<std::string> outputs() const override { return {"Meta-0", "Meta-1", "Meta-2"}; }

    bool otherMovesDown(const std::string& output, int dy) override
    {
        return otherChanges([&](gnome::LayoutLogical& l, const std::string& connector) {
            if (connector == output)
                l.y += dy;
        });
    }

    bool otherSwitches(const std::string& output, bool on) override
    {
        if (on)
            return reset();
        // Rebuilds the current layout without the logical monitor whose first connector is the
        // output, keeping every other one at its current mode, place and scale.
        const std::optional<gnome::MutterState> state = other_->state();
        if (!state)
            return false;
        std::vector<gnome::LayoutLogical> layout;
        for (const gnome::MutterLogical& logical : state->logicals) {
            if (logical.connectors.front() == output)
                continue;
            gnome::LayoutLogical l{logical.x, logical.y, logical.scale, logical.transform, logical.primary, {}};
            for (const std::string& c : logical.connectors)
                l.monitors.push_back({c, state->monitor(c)->currentMode()->id});
            layout.push_back(l);
        }
        return other_->apply(state->serial, gnome::ApplyMethod::temporary, layout)
            == gnome::DisplayConfigBus::Outcome::applied;
    }

    // Picks, among the current mode's offered scales, the non-whole one between 1.2 and 1.8 that
    // lies closest to 1.5.
    std::optional<double> otherSetsFractionalScale(const std::string& output) override
    {
        const std::optional<gnome::MutterState> state = other_->state();
        const gnome::MutterMonitor* m = state ? state->monitor(output) : nullptr;
        if (!m || !m->currentMode())
            return std::nullopt;
        std::optional<double> fractional;
        for (double s : m->currentMode()->scales)
            if (s > 1.2 && s < 1.8 && std::floor(s) != s && (!fractional || std::fabs(s - 1.5) < std::fabs(*fractional - 1.5)))
                fractional = s;
        if (!fractional)
            return std::nullopt;
        // The monitors to its right move to its new right edge.
        const gnome::MutterLogical* logical = state->logicalOf(output);
        const int right = logical->x + state->extent(*logical).first;
        // Example: Meta-0 at x 0, 1920 wide at scale 1, so right is 1920; at 1.5 it becomes
        // lround(1920 / 1.5) = 1280 wide, narrower is 640, and a monitor at x 1920 moves to 1280.
        const int narrower = right - (logical->x + int(std::lround(m->currentMode()->width / *fractional)));
        const bool ok = otherChanges([&](gnome::LayoutLogical& l, const std::string& connector) {
            if (connector == output)
                l.scale = *fractional;
            else if (l.x >= right)
                l.x -= narrower;
        });
        // Returns the scale only when mutter applied the change.
        return ok ? fractional : std::nullopt;
    }

    std::map<std::string, std::string> environment() const override
    {
        return {{"VANTILE_PLATFORM", "gnome"},
                {"DBUS_SESSION_BUS_ADDRESS", session_->address()},
                {"XDG_RUNTIME_DIR", session_->runtimeDirectory()}};
    }

private:
    // Copies every logical monitor with its current modes, lets `change` edit each copy,
    // identified by its first connector, and applies the result temporarily; false when the state
    // cannot be read or the change is not applied.
    template <typename Change>
    bool otherChanges(Change&& change)
    {
        const std::optional<gnome::MutterState> state = other_->state();
        if (!state)
            return false;
        std::vector<gnome::LayoutLogical> layout;
        for (const gnome::MutterLogical& logical : state->logicals) {
            gnome::LayoutLogical l{logical.x, logical.y, logical.scale, logical.transform, logical.primary, {}};
            for (const std::string& c : logical.connectors)
                l.monitors.push_back({c, state->monitor(c)->currentMode()->id});
            change(l, logical.connectors.front());
            layout.push_back(l);
        }
        return other_->apply(state->serial, gnome::ApplyMethod::temporary, layout)
            == gnome::DisplayConfigBus::Outcome::applied;
    }

    std::unique_ptr<MutterSession> session_;
    std::unique_ptr<gnome::DisplayConfigBus> other_;
};

#endif

// ---- kwin_wayland --virtual, read as another client of the output protocols ----

#ifdef VANTILE_HAVE_KDE_PLATFORM

namespace kde = platform::kde;

class KwinHost final : public Host {
public:
    KwinHost(std::unique_ptr<KwinCompositor> kwin, std::unique_ptr<kde::OutputConnection> other)
        : kwin_(std::move(kwin))
        , other_(std::move(other))
    {
    }
    const char* name() const override { return "kwin"; }

    std::unique_ptr<platform::Platform> open(std::string* why) override
    {
        return kde::KdePlatform::open(kwin_->socket(), why);
    }

    Desktop desktop() override
    {
        Desktop shown;
        // A roundtrip first, so the snapshot reflects events the compositor has already sent.
        other_->roundtrip();
        auto snap = other_->snapshot();
        if (!snap)
            return shown;
        for (const kde::OutputDevice& d : snap->devices) {
            Look l;
            if (snap->online(d.id)) {
                const platform::Rect area = snap->area(d);
                const kde::OutputMode& m = d.modes[std::size_t(d.currentMode)];
                l = {true, d.x, d.y, int(area.width), int(area.height), d.scale, snap->mainDisplay() == d.id,
                     90 * (d.transform & 3), std::to_string(m.width) + "x" + std::to_string(m.height)};
            }
            shown[d.name] = l;
        }
        return shown;
    }

    bool reset() override
    {
        other_->roundtrip();
        auto snap = other_->snapshot();
        if (!snap)
            return false;
        std::map<platform::DisplayID, kde::OutputSettings> settings;
        std::vector<platform::DisplayID> order;
        int x = 0;
        // Walks outputs() rather than the compositor's order, so that `order` lists the main
        // display first; each output gets its preferred mode (index 0 when none is flagged) and
        // sits left to right from x 0.
        for (const std::string& name : outputs())
            for (const kde::OutputDevice& d : snap->devices)
                if (d.name == name) {
                    const auto preferred = std::find_if(d.modes.begin(), d.modes.end(),
                                                        [](const kde::OutputMode& m) { return m.preferred; });
                    const int index = preferred == d.modes.end() ? 0 : int(preferred - d.modes.begin());
                    kde::OutputSettings s;
                    s.enabled = true;
                    s.mode = kde::ModeChoice{index, 1};
                    s.position = std::pair{x, 0};
                    s.transform = 0;
                    x += d.modes[std::size_t(index)].width;
                    settings[d.id] = s;
                    order.push_back(d.id);
                }
        return other_->apply(settings, order) == kde::OutputConnection::Outcome::Applied;
    }

    platform::DisplayID id(const std::string& output) override
    {
        other_->roundtrip();
        auto snap = other_->snapshot();
        for (const kde::OutputDevice& d : snap ? snap->devices : std::vector<kde::OutputDevice>{})
            if (d.name == output)
                return d.id;
        return 0;
    }
    std::vector<std::string> outputs() const override { return {"Virtual-0", "Virtual-1"}; }
    // This host declares no mirroring.
    bool mirrors() const override { return false; }

    bool otherMovesDown(const std::string& output, int dy) override
    {
        other_->roundtrip();
        auto snap = other_->snapshot();
        const kde::OutputDevice* d = snap ? snap->device(id(output)) : nullptr;
        if (!d)
            return false;
        // Only the position is set, so the apply leaves the output's other settings as they are.
        kde::OutputSettings s;
        s.position = std::pair{d->x, d->y + dy};
        return other_->apply({{d->id, s}}, std::nullopt) == kde::OutputConnection::Outcome::Applied;
    }

    bool otherSwitches(const std::string& output, bool on) override
    {
        if (on)
            return reset();
        kde::OutputSettings s;
        s.enabled = false;
        return other_->apply({{id(output), s}}, std::nullopt) == kde::OutputConnection::Outcome::Applied;
    }

    bool restarts() const override { return true; }
    // Polls for the outputs 100 times at 200 ms intervals, about 20 seconds, before giving up with
    // a reason.
    bool restart(std::string* why) override
    {
        if (!kwin_->restart(why))
            return false;
        // This program's own client finds the new compositor once it offers its outputs.
        for (int i = 0; i < 100; ++i) {
            if (other_->snapshot())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        *why = "the restarted kwin_wayland offered no outputs";
        return false;
    }

    std::map<std::string, std::string> environment() const override { return KwinEnvironment::entries(*kwin_); }

private:
    std::unique_ptr<KwinCompositor> kwin_;
    std::unique_ptr<kde::OutputConnection> other_;
};

#endif

} // namespace

// Starts the dummy X server, shows its outputs, gives DUMMY0 the extra mode, and opens an
// X11Platform used only to look up output identifiers.
std::unique_ptr<Host> startXorg(std::string* why)
{
#ifdef VANTILE_HAVE_X11_PLATFORM
    auto server = DummyXServer::start(why);
    if (!server)
        return nullptr;
    // The first output gets a second mode.
    if (!server->showOutputs() || !server->run("xrandr --addmode DUMMY0 1280x720_60")) {
        *why = "the dummy X server refused the starting layout";
        return nullptr;
    }
    auto names = platform::x11::X11Platform::open(server->display(), why);
    if (!names)
        return nullptr;
    return std::make_unique<XorgHost>(std::move(server), std::move(names));
#else
    *why = "this build has no X11 platform";
    return nullptr;
#endif
}

std::unique_ptr<Host> startMutter(std::string* why)
{
#ifdef VANTILE_HAVE_GNOME_PLATFORM
    // The three requested sizes become the monitors Meta-0, Meta-1 and Meta-2.
    auto session = MutterSession::start({"1920x1080", "1280x1024", "1280x1024"}, why, false, true);
    if (!session)
        return nullptr;
    auto other = gnome::DisplayConfigBus::open(session->address(), why);
    if (!other)
        return nullptr;
    return std::make_unique<MutterHost>(std::move(session), std::move(other));
#else
    *why = "this build has no GNOME platform";
    return nullptr;
#endif
}

std::unique_ptr<Host> startKwin(std::string* why)
{
#ifdef VANTILE_HAVE_KDE_PLATFORM
    auto kwin = KwinCompositor::start(why);
    if (!kwin)
        return nullptr;
    // Its socket lies in its own runtime folder, for this program's clients too.
    ::setenv("XDG_RUNTIME_DIR", kwin->runtimeFolder().c_str(), 1);
    auto other = kde::OutputConnection::open(kwin->socket(), why);
    if (!other)
        return nullptr;
    return std::make_unique<KwinHost>(std::move(kwin), std::move(other));
#else
    *why = "this build has no KDE platform";
    return nullptr;
#endif
}

} // namespace vantile::test
