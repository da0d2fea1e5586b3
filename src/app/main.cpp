#include "app/listing.h"
#include "display/display_details.h"
#include "display/rotation.h"
#include "platform/display_services.h"
#include "platform/guardians.h"
#include "platform/runtime_folder.h"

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

constexpr char kUsage[] = "Usage: vantile [option]\n"
                          "Changes the settings of the displays from an icon in the system tray.\n"
                          "\n"
                          "  --settings       open the settings window once started\n"
                          "  --show-menu      open the menu panel once started\n"
                          "  --list-displays  print the online displays as JSON and end\n"
                          "  --help           print this help and end\n";

// The options a person gives. Decided before any display connection: -1 to go on, else the
// exit status (the help was printed, or an option is unknown and was named).
int checkOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (argument[0] != '-')
            continue;
        if (std::strcmp(argument, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
        }
        // The worker flag acts only as the first argument; elsewhere it is passed over.
        const bool known = std::strcmp(argument, "--list-displays") == 0 || std::strcmp(argument, "--settings") == 0
            || std::strcmp(argument, "--show-menu") == 0 || std::strcmp(argument, vantile::kRotationWorkerFlag) == 0;
        if (!known) {
            std::fprintf(stderr, "vantile: unknown option \"%s\"; \"vantile --help\" lists the options.\n", argument);
            return 2;
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; vantile::platform::runGuardian(argc, argv, &status))
        return status;
    // The rotation worker takes whatever follows its flag; a person's options are checked here.
    const bool worker = argc >= 2 && std::strcmp(argv[1], vantile::kRotationWorkerFlag) == 0;
    if (!worker)
        if (const int ended = checkOptions(argc, argv); ended >= 0)
            return ended;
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
