#include "app/listing.h"
#include "display/display_details.h"
#include "platform/display_services.h"
#include "platform/runtime_folder.h"
#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_guardian.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_guardian.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// The menu-bar application is a module beside the executable: only this role loads the
// desktop libraries, so the listing and the rotation worker start quickly and headless.
int runDesktopApplication(int argc, char** argv)
{
    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fputs("vantile: cannot find its own executable\n", stderr);
        return 1;
    }
    std::string path(self, std::size_t(length));
    path = path.substr(0, path.rfind('/') + 1) + "vantile-desktop.so";
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "vantile: cannot load the desktop application: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto run = reinterpret_cast<Entry>(::dlsym(module, "vantile_run_application"));
    if (!run) {
        std::fprintf(stderr, "vantile: the desktop application module is incomplete: %s\n", ::dlerror());
        return 1;
    }
    return run(argc, argv);
}

// The user's runtime folder holds the world file (unless one is named) and the application's
// single-instance socket; a folder that is not safe ends the program, saying so.
bool runtimeFolderUsable(bool needed)
{
    if (!needed)
        return true;
    const vantile::platform::RuntimeFolder folder = vantile::platform::runtimeFolder();
    if (folder.usable())
        return true;
    std::fprintf(stderr, "%s\n", folder.refusal.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef VANTILE_HAVE_X11_PLATFORM
    // The guardian is started by the X11 platform for the X server it names, whatever this
    // process's environment would choose.
    int status = 0;
    if (vantile::platform::x11::handleGuardian(argc, argv, &status))
        return status;
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
    // So is the KDE guardian, for the Wayland socket it names.
    int kdeStatus = 0;
    if (vantile::platform::kde::handleGuardian(argc, argv, &kdeStatus))
        return kdeStatus;
#endif
    // Every role uses the platform the environment chooses; one that cannot be had ends here.
    if (auto failure = vantile::platform::platformFailure()) {
        std::fprintf(stderr, "vantile: %s\n", failure->c_str());
        return 1;
    }
    // The rotation worker flag comes first and wins over everything else.
    if (vantile::DisplayDetails::handleRotationWorker(argc, argv))
        return 0;
    const char* world = std::getenv("VANTILE_WORLD");
    const bool namedWorld = world && *world;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--list-displays") == 0)
            return runtimeFolderUsable(!namedWorld) ? vantile::runDisplayListing() : 1;
    return runtimeFolderUsable(true) ? runDesktopApplication(argc, argv) : 1;
}
