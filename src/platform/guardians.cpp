/*
 * Passes the command line to each compiled-in desktop's guardian runner in turn.
 */
#include "platform/guardians.h"

#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_guardian.h"
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
#include "platform/gnome/gnome_guardian.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_guardian.h"
#endif

namespace vantile::platform {
namespace {

using GuardianRunner = bool (*)(int argc, char** argv, int* status);

// One row per desktop that has a guardian.
constexpr GuardianRunner kGuardians[] = {
#ifdef VANTILE_HAVE_X11_PLATFORM
    x11::handleGuardian,
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
    gnome::handleGuardian,
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
    kde::handleGuardian,
#endif
    nullptr,
};

} // namespace

bool runGuardian(int argc, char** argv, int* status)
{
    // Runners are tried in table order, X11, GNOME, then KDE, and the first that claims the
    // arguments ends the search; the trailing null keeps the array non-empty when no desktop is
    // built in.
    for (GuardianRunner run : kGuardians)
        if (run && run(argc, argv, status))
            return true;
    return false;
}

} // namespace vantile::platform
