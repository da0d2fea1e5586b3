#include "app/run_application.h"

// The one entry point of the desktop module, looked up by the program after it loaded it.
extern "C" __attribute__((visibility("default"))) int vantile_run_application(int argc, char** argv)
{
    return vantile::runApplication(argc, argv);
}
