/*
 * Seconds on the steady clock from an unspecified epoch; only differences mean anything.
 */
#include "platform/shell_services.h"

#include <chrono>

namespace vantile::platform {

double shellClock()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace vantile::platform
