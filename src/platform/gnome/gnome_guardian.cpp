/*
 * Runs the guardian when the command line names its flag: it opens its own bus, wires a
 * configurator and held monitors into the shared guardian core, and serves on standard input.
 */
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
    // A bus that cannot be opened ends the guardian with status 1.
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

} // namespace vantile::platform::gnome
