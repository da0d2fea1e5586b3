#include "platform/display_services.h"
#include "platform/sim/sim_platform.h"
#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_platform.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_platform.h"
#endif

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

Choice choose()
{
    const std::string wanted = environment("VANTILE_PLATFORM");
    if (wanted == "sim")
        return {simulated(), {}};
    if (!wanted.empty() && wanted != "x11" && wanted != "kde")
        return {nullptr, "VANTILE_PLATFORM must be \"x11\", \"kde\" or \"sim\", not \"" + wanted + "\"."};
    // KDE Plasma on Wayland: asked for, or a Wayland session whose compositor offers output management.
    if (wanted == "kde"
        || (wanted.empty() && !std::getenv("VANTILE_WORLD") && environment("XDG_SESSION_TYPE") == "wayland")) {
#ifdef VANTILE_HAVE_KDE_PLATFORM
        std::string why;
        if (auto kde = kde::KdePlatform::open({}, &why))
            return {kde.release(), {}};
#else
        const std::string why = "This build of Vantile has no KDE platform.";
#endif
        if (wanted == "kde")
            return {nullptr, why};
    }
    if (wanted.empty() && (std::getenv("VANTILE_WORLD") || environment("XDG_SESSION_TYPE") != "x11"
                           || environment("DISPLAY").empty()))
        return {simulated(), {}};
#ifdef VANTILE_HAVE_X11_PLATFORM
    std::string why;
    if (auto x = x11::X11Platform::open({}, &why))
        return {x.release(), {}};
#else
    const std::string why = "This build of Vantile has no X11 platform.";
#endif
    if (wanted.empty())
        return {simulated(), {}};
    return {nullptr, why};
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
