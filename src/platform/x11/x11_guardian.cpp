#include "platform/x11/x11_guardian.h"

#include "platform/guardian_core.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_transfer_tables.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <unistd.h>

namespace vantile::platform::x11 {
namespace {

constexpr int kChannel = STDIN_FILENO;

// What one output shows.
struct Shown {
    bool on = false;
    std::uint32_t mode = 0;
    int x = 0;
    int y = 0;
    std::uint16_t rotation = 1;
    DisplayID mirror = 0;
    bool primary = false;
    bool operator==(const Shown&) const = default;
};

// The outputs: what each showed right before the application-only changes of it in force.
class HeldOutputs final : public GuardianHoldings<Shown> {
public:
    HeldOutputs(RandrConnection& connection, X11Configurator& configurator)
        : connection_(connection)
        , configurator_(configurator)
    {
    }

protected:
    std::optional<Shown> look(std::uint32_t id) override
    {
        connection_.invalidate();
        auto snap = connection_.snapshot();
        const RandrOutput* o = snap ? snap->output(id) : nullptr;
        if (!o)
            return std::nullopt;
        Shown h;
        if (snap->online(id)) {
            const RandrCrtc& c = *snap->crtcOf(*o);
            h = {true, c.mode, c.x, c.y, c.rotation, snap->mirrorSource(id), snap->primary == id};
        }
        return h;
    }

    // In what a restore would put back (not the rotation); an output gone counts as off.
    bool showsHeld(const Shown& h, const std::optional<Shown>& now) const override
    {
        if (!h.on || !now || !now->on)
            return !h.on && !(now && now->on);
        return now->mode == h.mode && now->x == h.x && now->y == h.y && now->mirror == h.mirror
            && now->primary == h.primary;
    }

    void restore(const Table& held) override
    {
        // A change by another client between reading the screen and the update makes the server
        // refuse it: read again and retry a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            connection_.invalidate();
            auto snap = connection_.snapshot();
            if (!snap)
                return;
            const std::map<DisplayID, X11Configurator::Pending> settings = restoring(*snap, held);
            if (settings.empty() || configurator_.applyUnscoped(settings) != kFailure)
                break;
        }
    }

private:
    static std::map<DisplayID, X11Configurator::Pending> restoring(const RandrSnapshot& snap, const Table& held)
    {
        auto shownAfter = [&](DisplayID d) {
            auto it = held.find(d);
            return it != held.end() ? it->second.before.on && snap.output(d) : snap.online(d) != nullptr;
        };
        std::map<DisplayID, X11Configurator::Pending> settings;
        for (const auto& [id, entry] : held) {
            const Shown& h = entry.before;
            const RandrOutput* o = snap.output(id);
            if (!o)
                continue;
            X11Configurator::Pending p;
            if (!h.on) {
                if (!snap.online(id))
                    continue;
                p.enabled = false;
                settings[id] = p;
                continue;
            }
            // The rotation of a shown output is not the application's to undo (rotations are
            // made by the rotation worker, for the session); one switched back on gets its own.
            if (!snap.online(id)) {
                p.enabled = true;
                p.rotation = h.rotation;
            }
            if (std::find(o->modes.begin(), o->modes.end(), h.mode) != o->modes.end())
                p.mode = h.mode;
            if (h.mirror && h.mirror != id && shownAfter(h.mirror))
                p.mirror = h.mirror;
            else
                p.origin = std::pair{h.x, h.y};
            p.primary = h.primary;
            settings[id] = p;
        }
        return settings;
    }

    RandrConnection& connection_;
    X11Configurator& configurator_;
};

// The gamma ramps of each CRTC before the application's first install.
class HeldRamps final : public GuardianHoldings<GammaRamps> {
public:
    explicit HeldRamps(RandrConnection& connection) : connection_(connection) { }

protected:
    std::optional<GammaRamps> look(std::uint32_t crtc) override
    {
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap || !snap->crtcs.contains(crtc))
            return std::nullopt;
        std::optional<GammaRamps> now;
        {
            auto lock = connection_.lock();
            now = currentRamps(connection_.raw(), crtc);
        }
        if (!now || now->red.empty())
            return std::nullopt;
        return now;
    }

    // The ramps go back to their CRTCs, wherever the outputs are now; a CRTC whose ramp has
    // another length since is left alone.
    void restore(const Table& held) override
    {
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap)
            return;
        auto lock = connection_.lock();
        for (const auto& [crtc, ramps] : held) {
            auto it = snap->crtcs.find(crtc);
            if (it != snap->crtcs.end() && it->second.gammaSize == ramps.before.red.size())
                setRamps(connection_.raw(), crtc, ramps.before);
        }
    }

private:
    RandrConnection& connection_;
};

int runGuardian(const std::string& display)
{
    auto connection = RandrConnection::open(display, nullptr);
    if (!connection)
        return 1;
    X11Configurator configurator(*connection, display);
    HeldOutputs outputs(*connection, configurator);
    HeldRamps ramps(*connection);
    GuardianCore core;
    core.guard("", outputs, true);
    core.guard("-ramp", ramps, false);
    // Drops the server's notices that woke us; false when the server is gone.
    auto serverAlive = [&] {
        {
            auto lock = connection->lock();
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection->raw()))
                std::free(event);
            if (xcb_connection_has_error(connection->raw()))
                return false;
        }
        connection->invalidate();
        return true;
    };
    return core.serve(kChannel, xcb_get_file_descriptor(connection->raw()), serverAlive);
}

} // namespace

bool handleGuardian(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strcmp(argv[1], kGuardianFlag) != 0)
        return false;
    *status = argc == 3 ? runGuardian(argv[2]) : 1;
    return true;
}

namespace {

std::string displayOrEnvironment(const std::string& display)
{
    if (display.empty())
        if (const char* environment = std::getenv("DISPLAY"))
            return environment;
    return display;
}

} // namespace

GuardianLink::GuardianLink(const std::string& display) : channel_(kGuardianFlag, displayOrEnvironment(display)) { }

bool GuardianLink::hold(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    bool ok = true;
    for (DisplayID display : displays)
        if (!hold("hold", display, held_)) {
            ok = false;
            break;
        }
    // One holding of the displays held now (also those of a refused change, which the next
    // settling lets go), joined with every older one they share a display with.
    std::set<DisplayID> holding;
    for (DisplayID display : displays)
        if (held_.contains(display))
            holding.insert(display);
    std::erase_if(holdings_, [&](const std::set<DisplayID>& older) {
        if (std::none_of(older.begin(), older.end(), [&](DisplayID d) { return holding.contains(d); }))
            return false;
        holding.insert(older.begin(), older.end());
        return true;
    });
    if (!holding.empty())
        holdings_.push_back(std::move(holding));
    return ok;
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    std::vector<std::set<DisplayID>> kept;
    for (std::set<DisplayID>& holding : std::exchange(holdings_, {})) {
        if (std::none_of(displays.begin(), displays.end(), [&](DisplayID d) { return holding.contains(d); })) {
            kept.push_back(std::move(holding));
            continue;
        }
        for (DisplayID display : holding)
            release("release", display, held_);
    }
    if (channel_.open())
        holdings_ = std::move(kept);
}

void GuardianLink::settle()
{
    std::lock_guard guard(mutex_);
    const std::set<DisplayID> held = held_;
    for (DisplayID display : held) {
        if (!channel_.open())
            return;
        if (!ask("settle", display))
            continue;
        held_.erase(display);
        for (std::set<DisplayID>& holding : holdings_)
            holding.erase(display);
        std::erase_if(holdings_, [](const std::set<DisplayID>& holding) { return holding.empty(); });
    }
}

bool GuardianLink::holdRamps(std::uint32_t crtc)
{
    std::lock_guard guard(mutex_);
    return hold("hold-ramp", crtc, heldRamps_);
}

void GuardianLink::releaseRamps(std::uint32_t crtc)
{
    std::lock_guard guard(mutex_);
    release("release-ramp", crtc, heldRamps_);
}

bool GuardianLink::hold(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    if (held.contains(id))
        return true;
    if (!channel_.start())
        return false;
    if (!ask(verb, id))
        return false;
    held.insert(id);
    return true;
}

void GuardianLink::release(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    if (held.erase(id) && channel_.open())
        ask(verb, id);
}

bool GuardianLink::ask(const char* verb, std::uint32_t id)
{
    const std::optional<char> reply = channel_.ask(verb, id);
    if (!reply)
        lose();
    return reply == guardian::kYes;
}

void GuardianLink::lose()
{
    channel_.lose(!held_.empty() || !heldRamps_.empty());
    held_.clear();
    holdings_.clear();
    heldRamps_.clear();
}

} // namespace vantile::platform::x11
