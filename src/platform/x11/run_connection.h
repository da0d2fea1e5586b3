#pragma once

#include "platform/x11/xcb_support.h"

#include <xcb/xcb.h>

#include <string>

namespace vantile::platform::x11 {

struct Control;

// The run's own connection, known to the stream while it is open.
class RunConnection {
public:
    RunConnection(Control& control, const std::string& display);
    ~RunConnection();
    RunConnection(const RunConnection&) = delete;
    RunConnection& operator=(const RunConnection&) = delete;

    xcb_connection_t* get() const { return connection_.get(); }
    int screen() const { return screen_; }
    // Stopped while connecting.
    bool stopping() const { return stopping_; }

private:
    Control& control_;
    Connection connection_;
    int screen_ = 0;
    bool stopping_ = false;
};

} // namespace vantile::platform::x11
