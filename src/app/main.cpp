#include "app/listing.h"
#include "app/run_application.h"
#include "display/display_details.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    // The rotation worker flag comes first and wins over everything else.
    if (vantile::DisplayDetails::handleRotationWorker(argc, argv))
        return 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--list-displays") == 0)
            return vantile::runDisplayListing();
    // Only the menu-bar application creates the GUI application object.
    return vantile::runApplication(argc, argv);
}
