/*
 * Tells whether translucent windows are composited and makes the dimming overlays. On X11 it asks
 * whether any client owns the compositing-manager selection of the DISPLAY's screen. Other Qt
 * platforms count as composited, and so does a build without the xcb platform.
 */
#include "app/desktop/desktop_dimming.h"

#include "app/desktop/desktop_dimming_overlay.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <string>

#ifdef VANTILE_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vantile {

namespace {

#ifdef VANTILE_HAVE_XCB
// The X screen of the DISPLAY name (":0.1" is screen 1).
int screenNumber()
{
    const char* name = std::getenv("DISPLAY");
    if (!name)
        return 0;
    const std::string display(name);
    const std::size_t colon = display.rfind(':');
    // The dot is searched only after the last colon, so dots in a host name are not taken. For
    // "host.lan:0.1" the colon is at 8 and the dot at 10, giving screen 1; ":0" has no dot and
    // gives 0.
    const std::size_t dot = display.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos)
        return 0;
    return std::atoi(display.c_str() + dot + 1);
}
#endif

} // namespace

bool DesktopDimmingOverlays::translucencyComposited()
{
#if QT_CONFIG(xcb)
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
#ifdef VANTILE_HAVE_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber());
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(selection.size()), selection.c_str()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    // A selection that no window owns (XCB_NONE) means no compositing manager is running.
    const bool composited = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return composited;
#else
    // Without the X client library nothing tells: a black screen is worse than no dimming.
    return false;
#endif
#else
    return true;
#endif
}

std::unique_ptr<platform::DimmingOverlay> DesktopDimmingOverlays::create(const platform::Rect& frame)
{
    return std::make_unique<DesktopDimmingOverlay>(frame);
}

} // namespace vantile
