// The entry points of one real desktop's platform module (see platform/platform_module.h); the
// build compiles this file once per desktop.
#include "platform/platform_module.h"

#include <type_traits>

#if defined(VANTILE_MODULE_X11)
#include "platform/x11/x11_guardian.h"
#include "platform/x11/x11_platform.h"
namespace desktop = vantile::platform::x11;
using DesktopPlatform = desktop::X11Platform;
#elif defined(VANTILE_MODULE_GNOME)
#include "platform/gnome/gnome_guardian.h"
#include "platform/gnome/gnome_platform.h"
#ifdef VANTILE_HAVE_GNOME_SCREENCAST
#include "platform/gnome/screencast/mutter_screencast.h"
#endif
namespace desktop = vantile::platform::gnome;
using DesktopPlatform = desktop::GnomePlatform;
#elif defined(VANTILE_MODULE_KDE)
#include "platform/kde/kde_guardian.h"
#include "platform/kde/kde_platform.h"
namespace desktop = vantile::platform::kde;
using DesktopPlatform = desktop::KdePlatform;
#endif

// Opens the platform of the desktop chosen at build time with default arguments and hands the
// caller ownership of it, passing `why` through for a failure's reason.
extern "C" __attribute__((visibility("default"))) vantile::platform::Platform* vantile_open_platform(std::string* why)
{
    // Each static_assert makes an entry point whose signature drifts from the declared module type
    // fail the build.
    static_assert(std::is_same_v<decltype(&vantile_open_platform), vantile::platform::PlatformModuleOpen>);
#if defined(VANTILE_MODULE_GNOME) && defined(VANTILE_HAVE_GNOME_SCREENCAST)
    // The screencast is installed before the platform opens.
    desktop::installMutterScreencast();
#endif
    return DesktopPlatform::open({}, why).release();
}

extern "C" __attribute__((visibility("default"))) bool vantile_run_guardian(int argc, char** argv, int* status)
{
    static_assert(std::is_same_v<decltype(&vantile_run_guardian), vantile::platform::PlatformModuleGuardian>);
    // Answers whatever the desktop's handleGuardian answers, with status written through.
    return desktop::handleGuardian(argc, argv, status);
}
