// Changes the outputs of a KDE Plasma compositor for the application only, for the guardian
// tests, then lives on until its standard input ends (or it is killed).
//   kde_guardian_probe SOCKET VANTILE EDIT...
// VANTILE is the program that serves as the guardian; each EDIT is one of "NAME:mode=WxH",
// "NAME:at=X,Y" or "NAME:off", all in one configuration. It writes "applied" or "failed CODE"
// as a line on its standard output.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_KDE_PLATFORM

#include "platform/display_enabling.h"
#include "platform/kde/kde_platform.h"
#include "platform/local_process.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

using namespace vantile::platform;

namespace {

DisplayID outputNamed(kde::KdePlatform& platform, const std::string& name)
{
    auto snap = platform.connection().snapshot();
    for (const kde::OutputDevice& d : snap ? snap->devices : std::vector<kde::OutputDevice>{})
        if (d.name == name)
            return d.id;
    return 0;
}

std::int32_t configure(kde::KdePlatform& platform, ConfigRef config, const std::string& edit)
{
    const std::size_t colon = edit.find(':');
    const DisplayID display = outputNamed(platform, edit.substr(0, colon));
    if (colon == std::string::npos || !display)
        return kIllegalArgument;
    const std::string what = edit.substr(colon + 1);
    DisplayConfigurator& configurator = platform.configurator();
    int a = 0, b = 0;
    if (what == "off")
        return platform.displayEnabling().configureEnabled(config, display, 0);
    if (std::sscanf(what.c_str(), "at=%d,%d", &a, &b) == 2)
        return configurator.configureOrigin(config, display, a, b);
    if (std::sscanf(what.c_str(), "mode=%dx%d", &a, &b) == 2)
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->width == a && m->height == b)
                return configurator.configureMode(config, display, m);
    return kIllegalArgument;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    ScopedExecutable guardian{std::string(argv[2])};
    auto platform = kde::KdePlatform::open(argv[1], nullptr);
    if (!platform)
        return 3;
    DisplayConfigurator& configurator = platform->configurator();
    ConfigRef config;
    std::int32_t code = configurator.begin(&config);
    for (int i = 3; i < argc && code == kSuccess; ++i)
        code = configure(*platform, config, argv[i]);
    if (code == kSuccess)
        code = configurator.complete(config, configscope::kApplicationOnly);
    else
        configurator.cancel(config);
    std::cout << (code == kSuccess ? std::string("applied") : "failed " + std::to_string(code)) << std::endl;
    for (std::string line; std::getline(std::cin, line);) { }
    return 0;
}

#else

int main() { return 2; }

#endif
