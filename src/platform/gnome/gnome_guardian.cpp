#include "platform/gnome/gnome_guardian.h"

#include "platform/guardian_core.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_configurator.h"
#include "platform/gnome/gnome_held_monitors.h"

#include <cstring>
#include <optional>
#include <unistd.h>

namespace vantile::platform::gnome {
namespace {

constexpr int kChannel = STDIN_FILENO;

int runGuardian(const std::string& address)
{
    auto bus = DisplayConfigBus::open(address, nullptr);
    if (!bus)
        return 1;
    GnomeConfigurator configurator(*bus);
    GnomeHeldMonitors monitors(*bus, configurator);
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
