// Changes the outputs of an X server for the application only, for the guardian tests, then
// lives on until its standard input ends (or it is killed).
//   guardian_probe DISPLAY VANTILE EDIT...
// VANTILE is the program that serves as the guardian; each EDIT is one of "NAME:mode=WxH" (the
// first mode of that size, or of that size and rate with "NAME:mode=WxH@RATE"),
// "NAME:at=X,Y", "NAME:off", "NAME:mirror=SOURCE" or "NAME:mirror=" (stop mirroring), all in one
// configuration, or "NAME:gamma=F", a straight gamma ramp up to F installed at once. It writes
// "applied" or "failed CODE" as a line on its standard output. Each line of its standard input
// is one more configuration of such edits, for the application only, or for the login session
// when its first word is "session"; each is answered the same way.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace vantile::platform;

namespace {

DisplayID outputNamed(x11::X11Platform& platform, const std::string& name)
{
    auto snap = platform.connection().snapshot();
    for (const x11::RandrOutput& o : snap ? snap->outputs : std::vector<x11::RandrOutput>{})
        if (o.name == name)
            return o.id;
    return 0;
}

std::int32_t configure(x11::X11Platform& platform, ConfigRef config, const std::string& edit)
{
    const std::size_t colon = edit.find(':');
    const DisplayID display = outputNamed(platform, edit.substr(0, colon));
    if (colon == std::string::npos || !display)
        return kIllegalArgument;
    const std::string what = edit.substr(colon + 1);
    DisplayConfigurator& configurator = platform.configurator();
    int a = 0, b = 0;
    float top = 0;
    if (std::sscanf(what.c_str(), "gamma=%f", &top) == 1) {
        std::vector<float> table(256);
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = top * float(i) / 255.0f;
        return platform.transferTables().install(display, 256, table.data(), table.data(), table.data());
    }
    if (what == "off")
        return platform.displayEnabling().configureEnabled(config, display, 0);
    if (what.rfind("mirror=", 0) == 0) {
        const std::string source = what.substr(7);
        return configurator.configureMirror(config, display, source.empty() ? 0 : outputNamed(platform, source));
    }
    if (std::sscanf(what.c_str(), "at=%d,%d", &a, &b) == 2)
        return configurator.configureOrigin(config, display, a, b);
    float rate = 0;
    const int given = std::sscanf(what.c_str(), "mode=%dx%d@%f", &a, &b, &rate);
    if (given >= 2)
        for (const ModeRef& m : platform.displays().allModes(display, true).value_or(std::vector<ModeRef>{}))
            if (m->width == a && m->height == b && (given == 2 || std::abs(m->refreshRate - rate) < 0.05))
                return configurator.configureMode(config, display, m);
    return kIllegalArgument;
}

// Applies the edits as one configuration and says how that went.
void run(x11::X11Platform& platform, const std::vector<std::string>& edits, std::int32_t scope)
{
    DisplayConfigurator& configurator = platform.configurator();
    ConfigRef config;
    std::int32_t code = configurator.begin(&config);
    for (std::size_t i = 0; i < edits.size() && code == kSuccess; ++i)
        code = configure(platform, config, edits[i]);
    if (code == kSuccess)
        code = configurator.complete(config, scope);
    else
        configurator.cancel(config);
    std::cout << (code == kSuccess ? std::string("applied") : "failed " + std::to_string(code)) << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    ScopedExecutable guardian{std::string(argv[2])};
    auto platform = x11::X11Platform::open(argv[1], nullptr);
    if (!platform)
        return 3;
    run(*platform, std::vector<std::string>(argv + 3, argv + argc), configscope::kApplicationOnly);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::vector<std::string> edits;
        for (std::string word; words >> word;)
            edits.push_back(word);
        const bool session = !edits.empty() && edits.front() == "session";
        if (session)
            edits.erase(edits.begin());
        run(*platform, edits, session ? configscope::kLoginSession : configscope::kApplicationOnly);
    }
    return 0;
}

#else

int main() { return 2; }

#endif
