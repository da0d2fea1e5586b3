#include "platform/display_services.h"
#include "platform/no_display_platform.h"
#include "platform/platform_notice.h"
#include "platform/platform_module.h"
#include "platform/sim/sim_platform.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vantile::platform {
namespace {

std::atomic<Platform*> installed{nullptr};
std::atomic<std::uint64_t> installations{0};

struct Choice {
    Platform* platform = nullptr;
    std::string failure;
    std::string notice;
};

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

Platform* simulated()
{
    return new sim::SimPlatform(sim::World::openDefault());
}

// The real desktops' platforms are modules beside the program, each loaded only when its desktop
// is chosen (or its guardian runs): a process never loads the libraries of a desktop it does not
// use (the X server's extensions, D-Bus, Wayland).
struct Module {
    const char* file;
    const char* name;
    // The first argument that makes the program that desktop's guardian.
    const char* guardianFlag;
};
constexpr Module kX11{"vantile-x11.so", "X11 platform", "--guardian"};
constexpr Module kGnome{"vantile-gnome.so", "GNOME platform", "--gnome-guardian"};
constexpr Module kKde{"vantile-kde.so", "KDE platform", "--kde-guardian"};
constexpr const Module* kModules[] = {&kX11, &kGnome, &kKde};

Platform* openModule(const Module& module, std::string* why)
{
    auto open = reinterpret_cast<PlatformModuleOpen>(moduleEntry(module.file, module.name, kPlatformModuleOpen, why));
    return open ? open(why) : nullptr;
}

// Each opener answers the platform, or none with the sentence that says why.
using Opener = Platform* (*)(std::string* why);

Platform* openX11(std::string* why) { return openModule(kX11, why); }
Platform* openGnome(std::string* why) { return openModule(kGnome, why); }
Platform* openKde(std::string* why) { return openModule(kKde, why); }

Platform* openSim(std::string*) { return simulated(); }

// The platforms by the name VANTILE_PLATFORM gives them, and the session type
// (XDG_SESSION_TYPE) each serves unasked, in the order they are tried.
struct Kind {
    const char* name;
    const char* session;
    Opener open;
};
constexpr Kind kKinds[] = {
    {"x11", "x11", openX11},
    {"gnome", "wayland", openGnome},
    {"kde", "wayland", openKde},
    {"sim", "", openSim},
};

} // namespace

constexpr char kNoDisplayServices[] =
    "Vantile cannot configure the displays of this Wayland desktop: it works with GNOME and KDE Plasma, "
    "or in an X11 session.";

namespace {

Choice choose()
{
    const std::string wanted = environment("VANTILE_PLATFORM");
    if (!wanted.empty()) {
        std::string names;
        for (const Kind& kind : kKinds) {
            std::string why;
            if (wanted == kind.name) {
                Platform* p = kind.open(&why);
                return {p, p ? std::string() : why, {}};
            }
            names += std::string(names.empty() ? "" : &kind == std::end(kKinds) - 1 ? " or " : ", ") + "\"" + kind.name + "\"";
        }
        return {nullptr, "VANTILE_PLATFORM must be " + names + ", not \"" + wanted + "\".", {}};
    }
    if (!environment("VANTILE_WORLD").empty())
        return {simulated(), {}, {}};
    const std::string session = environment("XDG_SESSION_TYPE");
    if (session == "wayland") {
        std::string reasons;
        for (const Kind& kind : kKinds) {
            std::string why;
            if (session == kind.session) {
                if (Platform* p = kind.open(&why))
                    return {p, {}, {}};
                reasons += " " + why;
            }
        }
        // A real desktop: no simulated displays unasked, and the reason each desktop gave.
        return {makeNoDisplayPlatform().release(), {}, std::string(kNoDisplayServices) + reasons};
    }
    // startx and xinit set no session type: a reachable X server is the desktop all the same.
    if (session == "x11" || !environment("DISPLAY").empty()) {
        std::string why;
        if (Platform* p = openX11(&why))
            return {p, {}, {}};
        // A graphical session whose server does not answer is refused, never simulated.
        if (session == "x11")
            return {nullptr, why, {}};
    }
    return {simulated(), {}, {}};
}

const Choice& processChoice()
{
    // Made on first use and kept for the life of the process: hardware work on other
    // threads may still reach it while the process winds down.
    static const Choice choice = choose();
    return choice;
}

Platform& processPlatform()
{
    const Choice& choice = processChoice();
    if (!choice.platform) {
        // The program stops on this before it starts; a caller that did not ask gets the same end.
        std::fprintf(stderr, "vantile: %s\n", choice.failure.c_str());
        std::exit(1);
    }
    return *choice.platform;
}

} // namespace

Platform& current()
{
    if (Platform* p = installed.load(std::memory_order_acquire))
        return *p;
    return processPlatform();
}

std::optional<std::string> platformFailure()
{
    const Choice& choice = processChoice();
    if (choice.platform)
        return std::nullopt;
    return choice.failure;
}

bool runGuardian(int argc, char** argv, int* status)
{
    if (argc < 2)
        return false;
    for (const Module* module : kModules) {
        if (std::strcmp(argv[1], module->guardianFlag) != 0)
            continue;
        std::string why;
        auto run = reinterpret_cast<PlatformModuleGuardian>(moduleEntry(module->file, module->name, kPlatformModuleGuardian, &why));
        // A guardian has no one to tell: its standard error is the null device, and the
        // application reads its absence as a refused hold.
        if (!run) {
            *status = 1;
            return true;
        }
        return run(argc, argv, status);
    }
    return false;
}

std::optional<std::string> platformNotice()
{
    const Choice& choice = processChoice();
    if (choice.notice.empty())
        return std::nullopt;
    return choice.notice;
}

std::uint64_t generation()
{
    return installations.load(std::memory_order_acquire);
}

ScopedPlatform::ScopedPlatform(Platform& platform)
    : previous_(installed.exchange(&platform, std::memory_order_acq_rel))
{
    ++installations;
}

ScopedPlatform::~ScopedPlatform()
{
    installed.store(previous_, std::memory_order_release);
    ++installations;
}

} // namespace vantile::platform
