// Changes the monitors of a headless GNOME compositor for the application only, for the
// guardian tests, then lives on until its standard input ends (or it is killed).
//   gnome_guardian_probe ADDRESS VANTILE EDIT...
// ADDRESS is the bus; VANTILE the program that serves as the guardian; each EDIT is one of
// "CONNECTOR:scale=N", "CONNECTOR:at=X,Y", "CONNECTOR:off" or "CONNECTOR:mirror=SOURCE", all
// in one configuration. It writes "applied" or "failed CODE" as a line on its standard output.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_PLATFORM

#include "platform/display_enabling.h"
#include "platform/gnome/gnome_platform.h"
#include "platform/local_process.h"

#include <cstdio>
#include <iostream>
#include <string>

using namespace vantile::platform;

namespace {

std::int32_t configure(gnome::GnomePlatform& platform, ConfigRef config, const std::string& edit)
{
    const std::size_t colon = edit.find(':');
    if (colon == std::string::npos)
        return kIllegalArgument;
    const DisplayID display = gnome::connectorIdentifier(edit.substr(0, colon));
    const std::string what = edit.substr(colon + 1);
    DisplayConfigurator& configurator = platform.configurator();
    int a = 0, b = 0;
    if (what == "off")
        return platform.displayEnabling().configureEnabled(config, display, 0);
    if (what.rfind("mirror=", 0) == 0)
        return configurator.configureMirror(config, display, gnome::connectorIdentifier(what.substr(7)));
    if (std::sscanf(what.c_str(), "at=%d,%d", &a, &b) == 2)
        return configurator.configureOrigin(config, display, a, b);
    if (std::sscanf(what.c_str(), "scale=%d", &a) == 1)
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->pixelWidth == m->width * a)
                return configurator.configureMode(config, display, m);
    return kIllegalArgument;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    ScopedExecutable guardian{std::string(argv[2])};
    auto platform = gnome::GnomePlatform::open(argv[1], nullptr);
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
