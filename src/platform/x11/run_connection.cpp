/*
 * Opens the run's display connection, then under the control's mutex publishes it in Control and
 * copies its stopping flag; the destructor withdraws it.
 */
#include "platform/x11/run_connection.h"

#include "platform/x11/capture_run.h"

#include <mutex>

namespace vantile::platform::x11 {

RunConnection::RunConnection(Control& control, const std::string& display) : control_(control)
{
    connection_ = connectDisplay(display, &screen_);
    std::lock_guard lock(control_.mutex);
    stopping_ = control_.stopping;
    control_.connection = connection_.get();
}

RunConnection::~RunConnection()
{
    std::lock_guard lock(control_.mutex);
    control_.connection = nullptr;
}

} // namespace vantile::platform::x11
