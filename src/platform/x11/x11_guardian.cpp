#include "platform/x11/x11_guardian.h"

#include "platform/guardian_core.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_held_outputs.h"
#include "platform/x11/x11_held_monitors.h"
#include "platform/x11/x11_held_ramps.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <unistd.h>

namespace vantile::platform::x11 {
namespace {

constexpr int kChannel = STDIN_FILENO;

int runGuardian(const std::string& display)
{
    auto connection = RandrConnection::open(display, nullptr);
    if (!connection)
        return 1;
    X11Configurator configurator(*connection, display);
    X11HeldOutputs outputs(*connection, configurator);
    X11HeldRamps ramps(*connection);
    X11HeldMonitors monitors(*connection);
    GuardianCore core;
    // Virtual screens first: the outputs' restore then lays out the screen without them.
    core.guard("-monitor", monitors, false);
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

bool GuardianLink::holdMonitor(std::uint32_t atom)
{
    std::lock_guard guard(mutex_);
    return hold("hold-monitor", atom, heldMonitors_);
}

void GuardianLink::releaseMonitor(std::uint32_t atom)
{
    std::lock_guard guard(mutex_);
    release("release-monitor", atom, heldMonitors_);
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
    channel_.lose(!held_.empty() || !heldRamps_.empty() || !heldMonitors_.empty());
    held_.clear();
    holdings_.clear();
    heldRamps_.clear();
    heldMonitors_.clear();
}

} // namespace vantile::platform::x11
