/*
 * Watches left and right button presses anywhere on the X desktop as XInput 2 raw events on a
 * connection of its own and reports each to the installed handlers with the pointer position and
 * the shell clock. The connection opens on the first install and closes when the last handler is
 * removed or the connection fails. A notifier on its socket runs readEvents from the Qt event
 * loop, which drains events and calls deliver at most once per pass; deliver drops presses over
 * this application's own windows.
 */
#include "app/desktop/xinput_click_monitor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#ifdef VANTILE_HAVE_XINPUT
#include "platform/x11/xcb_support.h"

#include <xcb/xinput.h>
#endif

#include <cstdlib>

namespace vantile {

namespace {
constexpr std::uint32_t kLeftButton = 1;
constexpr std::uint32_t kRightButton = 3;
} // namespace

XInputClickMonitor::XInputClickMonitor() = default;

XInputClickMonitor::~XInputClickMonitor()
{
    close();
}

bool XInputClickMonitor::available()
{
#ifdef VANTILE_HAVE_XINPUT
    return QGuiApplication::platformName() == QLatin1String("xcb");
#else
    return false;
#endif
}

std::uint64_t XInputClickMonitor::install(std::function<void(const platform::ClickEvent&)> handler)
{
    // 0 means no connection could be made; tokens start at 1, so 0 never names a handler.
    if (!connection_ && !open())
        return 0;
    const std::uint64_t token = next_++;
    handlers_[token] = std::move(handler);
    return token;
}

void XInputClickMonitor::remove(std::uint64_t token)
{
    handlers_.erase(token);
    // Closing follows whenever no handler remains, even for an unknown token.
    if (handlers_.empty())
        close();
}

bool XInputClickMonitor::open()
{
#ifdef VANTILE_HAVE_XINPUT
    if (!available())
        return false;
    int screenNumber = 0;
    platform::x11::Connection owned = platform::x11::connectDisplay({}, &screenNumber);
    if (!owned)
        return false;
    xcb_connection_t* c = owned.get();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    // Raw events from master devices need version 2.1 or later.
    auto version =
        platform::x11::reply(xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr));
    // A server answering 2.0 is refused.
    const bool recent = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
    if (!recent)
        return false;
    const xcb_screen_t* screen = platform::x11::screenOf(c, screenNumber);
    if (!screen)
        return false;
    // The selection is one mask header followed by its single 32-bit mask word, selecting raw
    // button presses from all master devices.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } select{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_void_cookie_t cookie = xcb_input_xi_select_events_checked(c, screen->root, 1, &select.head);
    // Any error from the checked request ends open with false.
    if (platform::x11::reply(xcb_request_check(c, cookie)))
        return false;
    connection_ = owned.release();
    // The extension's opcode tells its generic events apart from those of other extensions.
    opcode_ = extension->major_opcode;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &XInputClickMonitor::readEvents);
    return true;
#else
    return false;
#endif
}

void XInputClickMonitor::close()
{
#ifdef VANTILE_HAVE_XINPUT
    notifier_.reset();
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
#endif
}

void XInputClickMonitor::readEvents()
{
#ifdef VANTILE_HAVE_XINPUT
    if (!connection_)
        return;
    bool pressed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // XInput 2 events arrive as generic events; only raw button presses of this extension
        // count.
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
            if (generic->extension == opcode_ && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                auto* raw = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event);
                // Several presses in one pass give a single delivery.
                pressed = pressed || raw->detail == kLeftButton || raw->detail == kRightButton;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_)) {
        close();
        return;
    }
    if (pressed)
        deliver();
#endif
}

void XInputClickMonitor::deliver()
{
    // Read where and when at once; the handlers hand the rest to a later turn.
    const QPoint pointer = QCursor::pos();
    const double now = platform::shellClock();
    // A press on one of this application's windows (the panel, the tray icon, a menu) was
    // delivered to this application, not to another one.
    if (QGuiApplication::topLevelAt(pointer))
        return;
    // A copy of the handlers lets a handler remove itself or another during the call.
    auto handlers = handlers_;
    for (auto& [token, handler] : handlers)
        handler(platform::ClickEvent{{double(pointer.x()), double(pointer.y())}, now});
}

} // namespace vantile
