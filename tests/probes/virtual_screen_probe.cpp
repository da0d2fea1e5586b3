// Makes a virtual screen on a headless GNOME compositor, for the tests of its lifetime, then
// lives on until its standard input ends (and then releases it) or it is killed.
//   virtual_screen_probe ADDRESS PIPEWIRE
// ADDRESS is the bus, PIPEWIRE the socket of the session's PipeWire. It writes the display's
// identifier, or "failed SENTENCE", as a line on its standard output.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_GNOME_SCREENCAST

#include "platform/gnome/gnome_platform.h"
#include "platform/gnome/screencast/mutter_screencast.h"
#include "virtual/virtual_screens.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

using namespace vantile;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    QCoreApplication app(argc, argv);
    std::string why;
    auto platform = platform::gnome::GnomePlatform::open(argv[1], &why);
    if (!platform) {
        std::cout << "failed " << why << std::endl;
        return 1;
    }
    platform->setScreencast(platform::gnome::makeMutterScreencast(platform->bus(), argv[2]));
    platform::ScopedPlatform installed(*platform);
    VirtualScreens screens(nullptr);
    try {
        std::cout << screens.create(1024, 768, false, QStringLiteral("Probe"), false, false) << std::endl;
    } catch (const std::exception& e) {
        std::cout << "failed " << e.what() << std::endl;
        return 1;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    screens.releaseAll();
    return 0;
}

#else

int main() { return 2; }

#endif
