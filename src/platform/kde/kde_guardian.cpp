/*
 * Runs the guardian process and builds the configuration that shows held outputs as they were.
 * handleGuardian reads the arguments. runGuardian opens its own connection, holds outputs through
 * KdeHeldOutputs and serves the application's channel on standard input together with the
 * compositor's descriptor. heldState captures one output. restoring compares held states with a
 * snapshot and keeps only the settings that differ, and orderAfter derives the resulting order of
 * enabled outputs.
 */
#include "platform/kde/kde_guardian.h"

#include "platform/guardian_core.h"

#include "platform/kde/kde_held_outputs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace vantile::platform::kde {
namespace {

constexpr int kChannel = STDIN_FILENO;

int runGuardian(const std::string& socket)
{
    auto connection = OutputConnection::open(socket, nullptr);
    if (!connection)
        return 1;
    KdeHeldOutputs outputs(*connection);
    GuardianCore core;
    core.guard("", outputs, true);
    return core.serve(kChannel, connection->descriptor(), [&] { return connection->dispatch(); });
}

} // namespace

bool handleGuardian(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strcmp(argv[1], kGuardianFlag) != 0)
        return false;
    *status = argc == 3 ? runGuardian(argv[2]) : 1;
    return true;
}

std::optional<HeldOutput> heldState(const OutputSnapshot& snapshot, DisplayID id)
{
    const OutputDevice* d = snapshot.device(id);
    if (!d)
        return std::nullopt;
    HeldOutput h;
    // An offline output is held as disabled with default fields, so restoring it can only switch
    // it off.
    if (snapshot.online(id)) {
        h.enabled = true;
        h.mode = d->modes[std::size_t(d->currentMode)];
        h.mode.preferred = false;
        h.scale = d->scale;
        h.x = d->x;
        h.y = d->y;
        h.main = snapshot.mainDisplay() == id;
    }
    return h;
}

std::vector<DisplayID> orderAfter(const OutputSnapshot& snapshot, const std::map<DisplayID, OutputSettings>& settings,
                                  DisplayID main)
{
    // An output is enabled afterwards when its settings say so explicitly, and otherwise when it
    // is online now.
    auto enabledAfter = [&](const OutputDevice& d) {
        auto it = settings.find(d.id);
        if (it != settings.end() && it->second.enabled)
            return *it->second.enabled;
        return snapshot.online(d.id) != nullptr;
    };
    // A name missing from the order ranks after every present one.
    auto rank = [&](const OutputDevice& d) {
        const auto at = std::find(snapshot.order.begin(), snapshot.order.end(), d.name);
        return std::size_t(at - snapshot.order.begin());
    };
    std::vector<const OutputDevice*> list;
    for (const OutputDevice& d : snapshot.devices)
        if (enabledAfter(d))
            list.push_back(&d);
    // The main display comes first and the rest follow by rank; the stable sort keeps device order
    // among equal ranks.
    std::stable_sort(list.begin(), list.end(), [&](const OutputDevice* a, const OutputDevice* b) {
        return (a->id == main) > (b->id == main) || ((a->id == main) == (b->id == main) && rank(*a) < rank(*b));
    });
    std::vector<DisplayID> ids;
    for (const OutputDevice* d : list)
        ids.push_back(d->id);
    return ids;
}

std::map<DisplayID, OutputSettings> restoring(const OutputSnapshot& snapshot, const std::map<DisplayID, HeldOutput>& held,
                                              std::optional<std::vector<DisplayID>>* order)
{
    std::map<DisplayID, OutputSettings> settings;
    DisplayID main = 0;
    for (const auto& entry : held) {
        // Named, not bound: the lambda below captures it (clang 14 cannot capture a binding).
        const DisplayID id = entry.first;
        const auto& h = entry.second;
        const OutputDevice* d = snapshot.device(id);
        if (!d)
            continue;
        OutputSettings s;
        // A held disabled output is switched off only if it is online now; a held enabled one is
        // switched on if it is offline.
        if (!h.enabled) {
            if (snapshot.online(id))
                s.enabled = false;
        } else {
            if (!snapshot.online(id))
                s.enabled = true;
            auto sameTiming = [&](const OutputMode& m) {
                return m.width == h.mode.width && m.height == h.mode.height && m.refresh == h.mode.refresh;
            };
            // A device may list one timing twice: the one it shows is as good as the first.
            const bool showing = snapshot.online(id) && sameTiming(d->modes[std::size_t(d->currentMode)]);
            const auto it = showing ? d->modes.begin() + d->currentMode
                                    : std::find_if(d->modes.begin(), d->modes.end(), sameTiming);
            if (it != d->modes.end()) {
                const int index = int(it - d->modes.begin());
                // A mode is set when the index or scale differs, and always when switching on, so
                // an output that is being enabled gets the held timing. If no listed mode has that
                // timing, no mode is set.
                if (index != d->currentMode || std::fabs(d->scale - h.scale) > 1e-6 || s.enabled)
                    s.mode = ModeChoice{index, h.scale};
            }
            // The position follows the same rule: it is set when it moved, and always when
            // switching on.
            if (d->x != h.x || d->y != h.y || s.enabled)
                s.position = std::pair{h.x, h.y};
            if (h.main)
                main = id;
        }
        // Outputs already showing as held add no entry, so an unchanged layout gives empty
        // settings.
        if (s != OutputSettings{})
            settings[id] = s;
    }
    const DisplayID mainNow = snapshot.mainDisplay();
    std::vector<DisplayID> after = orderAfter(snapshot, settings, main);
    // A held output that was not the main display and is now gives the place back.
    if (!main && held.contains(mainNow) && !held.at(mainNow).main && after.size() > 1 && after.front() == mainNow)
        std::rotate(after.begin(), after.begin() + 1, after.end());
    // The current order; order is reported only when the restoring one differs from it.
    const std::vector<DisplayID> before = orderAfter(snapshot, {}, 0);
    *order = after != before ? std::optional(after) : std::nullopt;
    return settings;
}

std::string guardedSocket(std::string socket)
{
    if (socket.empty())
        if (const char* environment = std::getenv("WAYLAND_DISPLAY"))
            socket = environment;
    // This also falls back to wayland-0 when WAYLAND_DISPLAY is set but empty.
    if (socket.empty())
        socket = "wayland-0";
    return socket;
}

} // namespace vantile::platform::kde
