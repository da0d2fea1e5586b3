#include "platform/gnome/gnome_guardian.h"

#include "platform/guardian_core.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_configurator.h"

#include <cstring>
#include <map>
#include <optional>
#include <unistd.h>

namespace vantile::platform::gnome {
namespace {

constexpr int kChannel = STDIN_FILENO;

// What one monitor shows, in the display services' space.
struct Look {
    bool on = false;
    std::string mode;
    double scale = 1;
    std::uint32_t transform = 0;
    int x = 0;
    int y = 0;
    DisplayID mirror = 0;
    bool primary = false;
    bool operator==(const Look&) const = default;
};

Look lookOf(const MutterState& state, const MutterMonitor& m)
{
    Look l;
    if (!state.online(m.id))
        return l;
    const MutterLogical& logical = *state.logicalOf(m.connector);
    const Rect r = state.globalBounds(m.id);
    l = {true, m.currentMode()->id, logical.scale, logical.transform, int(r.x), int(r.y), state.mirrorSource(m.id),
         state.mainDisplay() == m.id};
    return l;
}

class HeldMonitors final : public GuardianHoldings<Look> {
public:
    HeldMonitors(DisplayConfigBus& bus, GnomeConfigurator& configurator) : bus_(bus), configurator_(configurator) { }

protected:
    std::optional<Look> look(std::uint32_t id) override
    {
        const std::optional<MutterState> state = bus_.state();
        const MutterMonitor* m = state ? state->monitor(id) : nullptr;
        if (!m)
            return std::nullopt;
        return lookOf(*state, *m);
    }

    void restore(const Table& held) override
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<MutterState> state = bus_.state();
            if (!state)
                return;
            const std::map<DisplayID, MonitorSettings> settings = restoring(*state, held);
            if (settings.empty())
                return;
            try {
                if (configurator_.applyUnscoped(settings) == kSuccess)
                    return;
            } catch (const std::exception&) {
                // Another change came in between; read again.
            }
        }
    }

private:
    // Per property, what the application's change still shows goes back to what was before it;
    // what another program changed since stays. The rotation of a shown monitor is the rotation
    // worker's, made for the session; one switched back on gets its own.
    static std::map<DisplayID, MonitorSettings> restoring(const MutterState& state, const Table& table)
    {
        std::map<DisplayID, MonitorSettings> settings;
        for (const auto& [id, held] : table) {
            const MutterMonitor* m = state.monitor(id);
            if (!m)
                continue;
            const Look now = lookOf(state, *m);
            const Look ours = held.ours.value_or(now);
            const Look& before = held.before;
            MonitorSettings p;
            auto placeBack = [&] {
                const MutterMonitor* source = before.mirror ? state.online(before.mirror) : nullptr;
                if (source)
                    p.mirror = before.mirror;
                else {
                    if (now.mirror)
                        p.mirror = DisplayID(0);
                    p.origin = std::pair{before.x, before.y};
                }
            };
            auto wholeScale = [](double scale) { return scale == double(int(scale)) ? int(scale) : 0; };
            if (!before.on) {
                if (now.on && ours.on)
                    p.enabled = false;
            } else if (!now.on) {
                if (ours.on)
                    continue;
                p.enabled = true;
                if (m->mode(before.mode))
                    p.mode = std::pair{before.mode, wholeScale(before.scale)};
                p.transform = before.transform;
                placeBack();
                p.primary = before.primary;
            } else {
                if (now.mode == ours.mode && now.scale == ours.scale
                    && (now.mode != before.mode || now.scale != before.scale) && m->mode(before.mode))
                    p.mode = std::pair{before.mode, wholeScale(before.scale)};
                const bool placeOurs = now.mirror == ours.mirror && (now.mirror || (now.x == ours.x && now.y == ours.y));
                const bool placeMoved = now.mirror != before.mirror || now.x != before.x || now.y != before.y;
                if (placeOurs && placeMoved)
                    placeBack();
                if (before.primary && !now.primary && now.primary == ours.primary)
                    p.primary = true;
            }
            if (p.mode || p.origin || p.mirror || p.enabled || p.primary)
                settings[id] = p;
        }
        return settings;
    }

    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
};

int runGuardian(const std::string& address)
{
    auto bus = DisplayConfigBus::open(address, nullptr);
    if (!bus)
        return 1;
    GnomeConfigurator configurator(*bus);
    HeldMonitors monitors(*bus, configurator);
    GuardianCore core;
    core.guard("", monitors, true);
    return core.serve(kChannel);
}

} // namespace

bool handleGuardian(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strcmp(argv[1], kGuardianFlag) != 0)
        return false;
    *status = argc == 3 ? runGuardian(argv[2]) : 1;
    return true;
}

bool GuardianLink::hold(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays) {
        if (held_.contains(display))
            continue;
        if (!channel_.start())
            return false;
        if (ask("hold", display) != guardian::kYes)
            return false;
        held_.insert(display);
    }
    return true;
}

void GuardianLink::settle(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays)
        if (held_.contains(display) && channel_.open() && ask("settle", display) == guardian::kYes)
            held_.erase(display);
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays)
        if (held_.erase(display) && channel_.open())
            ask("release", display);
}

std::optional<char> GuardianLink::ask(const char* verb, DisplayID id)
{
    const std::optional<char> reply = channel_.ask(verb, id);
    if (!reply)
        lose();
    return reply;
}

void GuardianLink::lose()
{
    channel_.lose(!held_.empty());
    held_.clear();
}

} // namespace vantile::platform::gnome
