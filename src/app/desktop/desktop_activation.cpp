#include "app/desktop/desktop_activation.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#ifdef VANTILE_HAVE_XINPUT
#include <QGuiApplication>
#include <xcb/xcb.h>
#endif

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vantile {

namespace {

bool isOrdinaryWindow(QWidget* w)
{
    return w && w->isWindow() && w->windowType() == Qt::Window;
}

// The menu panel and the overlays drop down or lie over the desktop: never a taskbar entry,
// whatever the policy.
bool isPopup(QWidget* w)
{
    return w && w->isWindow() && w->windowType() == Qt::Tool;
}

#ifdef VANTILE_HAVE_XINPUT
xcb_connection_t* x11Connection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}
#endif

} // namespace

DesktopActivation::DesktopActivation()
{
    // Windows shown later take the policy in force when they appear.
    qApp->installEventFilter(this);
}

DesktopActivation::~DesktopActivation()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void DesktopActivation::set(platform::Activation policy)
{
    policy_ = policy;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isOrdinaryWindow(w) && w->isVisible())
            apply(w, true);
}

void DesktopActivation::activate()
{
    // The window being opened asks for the focus itself; nothing else to raise on this desktop.
}

bool DesktopActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (isOrdinaryWindow(w) || isPopup(w))
            apply(w, false);
    }
    return false;
}

void DesktopActivation::apply(QWidget* window, bool mapped)
{
#ifdef VANTILE_HAVE_XINPUT
    xcb_connection_t* c = x11Connection();
    if (!c || !window->windowHandle())
        return;
    const bool skip = policy_ == platform::Activation::Accessory || isPopup(window);
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (!state || !skipTaskbar || !skipPager)
        return;
    if (mapped) {
        // A mapped window's state belongs to the window manager: ask it.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = state;
        message.data.data32[0] = skip ? 1 : 0; // add or remove
        message.data.data32[1] = skipTaskbar;
        message.data.data32[2] = skipPager;
        message.data.data32[3] = 1; // from an application
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        // Before mapping, the property is ours to write; the toolkit keeps states it finds there.
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
        std::vector<xcb_atom_t> atoms;
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        std::erase_if(atoms, [&](xcb_atom_t a) { return a == skipTaskbar || a == skipPager; });
        if (skip) {
            atoms.push_back(skipTaskbar);
            atoms.push_back(skipPager);
        }
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()), atoms.data());
    }
    xcb_flush(c);
#else
    (void)window;
    (void)mapped;
#endif
}

} // namespace vantile
