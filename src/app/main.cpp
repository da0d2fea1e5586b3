#include "app/listing.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The rotation worker flag comes first and wins over everything else.
    if (argc >= 2 && std::strcmp(argv[1], "--ovralis-rotation-preview") == 0)
        return 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--list-displays") == 0)
            return vantile::runDisplayListing();
    std::fputs("vantile: the menu-bar application is not part of this build yet; use --list-displays\n", stderr);
    return 2;
}
