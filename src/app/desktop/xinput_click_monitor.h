#pragma once

#include "platform/shell_services.h"

#include <QObject>

#include <map>
#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace vantile {

// Clicks in other applications on an X11 desktop: raw button presses on the root window,
// seen through the X input extension on a connection of its own. Presses on this
// application's own windows are left to the application's own monitor.
class XInputClickMonitor final : public QObject, public platform::GlobalClickMonitor {
    Q_OBJECT

public:
    XInputClickMonitor();
    ~XInputClickMonitor() override;

    // Whether the desktop is an X11 session with the input extension.
    static bool available();

    std::uint64_t install(std::function<void(const platform::ClickEvent&)> handler) override;
    void remove(std::uint64_t token) override;

private:
    bool open();
    void close();
    void readEvents();
    void deliver();

    xcb_connection_t* connection_ = nullptr;
    std::uint8_t opcode_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::uint64_t, std::function<void(const platform::ClickEvent&)>> handlers_;
    std::uint64_t next_ = 1;
};

} // namespace vantile
