// The application as the contract suite ends it: changes displays for the application only on
// the desktop the environment chooses, then lives on until its standard input ends (or it is
// killed).
//   contract_probe VANTILE EDIT...
// VANTILE is the program that serves as the guardian; each EDIT is one of "ID:mode=WxH*S" (the
// mode of that pixel size at scale S), "ID:at=X,Y", "ID:off" or "ID:mirror=SOURCE" (0 ends the
// mirror), all in one configuration. It writes "applied" or "failed CODE" as a line on its
// standard output. Each line of its standard input is one more configuration of such edits.
#include "platform/display_enabling.h"
#include "platform/display_services.h"
#include "platform/local_process.h"
#ifdef VANTILE_HAVE_X11_PLATFORM
#include "platform/x11/x11_platform.h"
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
#include "platform/gnome/gnome_platform.h"
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
#include "platform/kde/kde_platform.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace vantile::platform;

namespace {

std::int32_t configure(Platform& platform, ConfigRef config, const std::string& edit)
{
    unsigned long id = 0, source = 0;
    int a = 0, b = 0, scale = 0;
    if (std::sscanf(edit.c_str(), "%lu:", &id) != 1)
        return kIllegalArgument;
    const DisplayID display = DisplayID(id);
    const std::string what = edit.substr(edit.find(':') + 1);
    DisplayConfigurator& configurator = platform.configurator();
    if (what == "off")
        return platform.displayEnabling().configureEnabled(config, display, 0);
    if (std::sscanf(what.c_str(), "mirror=%lu", &source) == 1)
        return configurator.configureMirror(config, display, DisplayID(source));
    if (std::sscanf(what.c_str(), "at=%d,%d", &a, &b) == 2)
        return configurator.configureOrigin(config, display, a, b);
    if (std::sscanf(what.c_str(), "mode=%dx%d*%d", &a, &b, &scale) == 3)
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->pixelWidth == a && m->pixelHeight == b && m->width * scale == a)
                return configurator.configureMode(config, display, m);
    return kIllegalArgument;
}

void run(Platform& platform, const std::vector<std::string>& edits)
{
    DisplayConfigurator& configurator = platform.configurator();
    ConfigRef config;
    std::int32_t code = configurator.begin(&config);
    for (std::size_t i = 0; i < edits.size() && code == kSuccess; ++i)
        code = configure(platform, config, edits[i]);
    try {
        if (code == kSuccess)
            code = configurator.complete(config, configscope::kApplicationOnly);
        else
            configurator.cancel(config);
    } catch (const std::exception& error) {
        std::cout << "failed: " << error.what() << std::endl;
        return;
    }
    std::cout << (code == kSuccess ? std::string("applied") : "failed " + std::to_string(code)) << std::endl;
}

// The desktop the environment names, linked in rather than loaded as the program's module would be:
// a module keeps its own copy of the platform layer, which would not see the guardian named here.
std::unique_ptr<Platform> openDesktop(std::string* why)
{
    const std::string name = std::getenv("VANTILE_PLATFORM") ? std::getenv("VANTILE_PLATFORM") : "";
#ifdef VANTILE_HAVE_X11_PLATFORM
    if (name == "x11")
        return x11::X11Platform::open("", why);
#endif
#ifdef VANTILE_HAVE_GNOME_PLATFORM
    if (name == "gnome")
        return gnome::GnomePlatform::open("", why);
#endif
#ifdef VANTILE_HAVE_KDE_PLATFORM
    if (name == "kde")
        return kde::KdePlatform::open("", why);
#endif
    *why = "no desktop platform named " + name;
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    ScopedExecutable guardian{std::string(argv[1])};
    std::string why;
    const std::unique_ptr<Platform> desktop = openDesktop(&why);
    if (!desktop) {
        std::cout << "failed: " << why << std::endl;
        return 1;
    }
    ScopedPlatform installed(*desktop);
    Platform& platform = *desktop;
    run(platform, std::vector<std::string>(argv + 2, argv + argc));
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::vector<std::string> edits;
        for (std::string word; words >> word;)
            edits.push_back(word);
        run(platform, edits);
    }
    return 0;
}
