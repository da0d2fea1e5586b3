// Makes a virtual screen on an X server, for the X11 virtual-screen tests, then lives on until its
// standard input ends (it then lets the screen go and returns from main) or it is killed.
//   virtual_probe DISPLAY VANTILE NAME WIDTH HEIGHT
// VANTILE is the program that serves as the guardian. It writes "made ID" or "failed SENTENCE"
// as a line on its standard output.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/local_process.h"
#include "platform/x11/x11_platform.h"
#include "virtual/ov_virtual_screen_handle.h"

#include <cstdlib>
#include <iostream>
#include <string>

using namespace vantile;

int main(int argc, char** argv)
{
    if (argc != 6)
        return 2;
    platform::ScopedExecutable guardian{std::string(argv[2])};
    auto x11 = platform::x11::X11Platform::open(argv[1], nullptr);
    if (!x11)
        return 3;
    platform::ScopedPlatform scope(*x11);
    std::optional<OVError> error;
    auto handle = OVVirtualScreenHandle::initWithName(argv[3], std::uint32_t(std::atoi(argv[4])),
                                                      std::uint32_t(std::atoi(argv[5])), false, 77, &error);
    if (handle)
        std::cout << "made " << handle->displayID() << std::endl;
    else
        std::cout << "failed " << (error ? error->what() : "") << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}

#else

int main() { return 2; }

#endif
