/*
 * Ignores every handler: install returns token 0 and remove does nothing.
 */
#include "app/desktop/no_click_monitor.h"

namespace vantile {

std::uint64_t NoClickMonitor::install(std::function<void(const platform::ClickEvent&)>)
{
    return 0;
}

void NoClickMonitor::remove(std::uint64_t) { }

} // namespace vantile
