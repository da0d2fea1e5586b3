/*
 * Test helpers for the desktop tests, over XCB and its XTEST extension. X11Client holds one
 * connection and the root of the screen the display names: windows walks the tree from that root,
 * reading each window's name, class instance, map state and root-relative geometry, and click,
 * type and grabKey inject or hold input and then make a round trip, so the server has handled the
 * requests by the time they return. waitFor polls a condition every 50 ms. Child forks a program
 * with a changed environment and ends it with SIGTERM, then SIGKILL. XServer starts a server
 * through Child with -displayfd and reads the display number it writes to a pipe.
 */
#include "app/x11_session.h"

#ifdef VANTILE_HAVE_XTEST

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vantile::test {

namespace {

QString textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    // Asks for up to 1024 units of four bytes, so at most 4096 bytes of a property of any type,
    // from its start; longer values are cut. Only 8-bit data is read as UTF-8; any other format,
    // or a failed request, gives an empty string.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    QString text;
    if (reply && reply->format == 8)
        text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return text;
}

} // namespace

// xcb_connect returns a connection object even on failure, so that object is still released with
// xcb_disconnect before the null result.
std::unique_ptr<X11Client> X11Client::connect(const std::string& display)
{
    int screen = 0;
    xcb_connection_t* c = xcb_connect(display.c_str(), &screen);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return nullptr;
    }
    std::unique_ptr<X11Client> client(new X11Client);
    client->c_ = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen number taken from the display string (":1.0" gives 0); it.rem stops the
    // walk at the last screen.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    client->root_ = it.data->root;
    return client;
}

X11Client::~X11Client()
{
    if (c_)
        xcb_disconnect(c_);
}

// Depth-first and pre-order: each child is appended, then its whole subtree, before its next
// sibling. Siblings come in the order the server lists them, which for a tree query is stacking
// order from bottom to top.
void X11Client::collect(std::uint32_t window, std::vector<Window>& out)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    for (int i = 0; i < count; ++i) {
        const xcb_window_t w = children[i];
        Window info;
        info.id = w;
        info.name = textProperty(c_, w, XCB_ATOM_WM_NAME);
        // WM_CLASS holds two NUL-separated strings, the instance and then the class, and only the
        // first is kept.
        info.instance = textProperty(c_, w, XCB_ATOM_WM_CLASS).section(QChar(0), 0, 0);
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w), nullptr);
        info.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, w), nullptr);
        // The geometry reply's x and y are relative to the parent, so the window's origin is
        // translated into root coordinates instead; width and height come from the geometry reply.
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, w, root_, 0, 0), nullptr);
        // When either request fails, the geometry stays a null QRect.
        if (geometry && origin)
            info.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        out.push_back(info);
        collect(w, out);
    }
    std::free(tree);
}

// Builds a new snapshot on every call, with several round trips per window.
std::vector<X11Client::Window> X11Client::windows()
{
    std::vector<Window> out;
    collect(root_, out);
    return out;
}

// Takes a whole snapshot first, then returns the first match in depth-first order.
std::optional<X11Client::Window> X11Client::find(const std::function<bool(const Window&)>& match)
{
    for (const Window& w : windows())
        if (match(w))
            return w;
    return std::nullopt;
}

// The pointer is moved to the absolute position on the root, then the button is pressed and
// released there.
void X11Client::click(QPoint at, int button)
{
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, std::int16_t(at.x()), std::int16_t(at.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, std::uint8_t(button), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // The reply only arrives after the server has processed the earlier requests on this
    // connection, so the fake events have been handled by the server when click returns.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
}

namespace {

// Scans the whole keyboard mapping and takes the lowest keycode that lists the keysym in any
// column; the keycode is first + i / perCode. For example, with first 8 and 7 keysyms per keycode,
// a match at index 70 gives 8 + 10 = 18. Returns 0 when nothing matches or the mapping request
// fails, and X keycodes never go below 8.
std::uint8_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const std::uint8_t first = setup->min_keycode;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, first, std::uint8_t(setup->max_keycode - first + 1)), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    const int total = xcb_get_keyboard_mapping_keysyms_length(mapping);
    std::uint8_t found = 0;
    // The perCode guard keeps the division from running with zero keysyms per keycode.
    for (int i = 0; perCode > 0 && i < total && !found; ++i)
        if (syms[i] == keysym)
            found = std::uint8_t(first + i / perCode);
    std::free(mapping);
    return found;
}

} // namespace

bool X11Client::typeCombination(const std::vector<std::uint32_t>& keysyms)
{
    return type(keysyms, nullptr);
}

bool X11Client::typeCombinationIntoGrab(const std::vector<std::uint32_t>& keysyms)
{
    // When type fails, taken stays false, so the answer is false too.
    bool taken = false;
    return type(keysyms, &taken) && taken;
}

bool X11Client::type(const std::vector<std::uint32_t>& keysyms, bool* grabbed)
{
    // Every keycode is resolved before the first press, so a missing key fails with no key
    // pressed.
    std::vector<std::uint8_t> codes;
    for (std::uint32_t keysym : keysyms) {
        const std::uint8_t code = keycodeOf(c_, keysym);
        if (!code)
            return false;
        codes.push_back(code);
    }
    for (std::uint8_t code : codes)
        xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (grabbed) {
        // While the keys are held, a passive grab that took the press keeps the keyboard grabbed.
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
            c_, xcb_grab_keyboard(c_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
        *grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        // Only a grab this client won is released; without this release the test client would keep
        // the keyboard from the program under test.
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
            xcb_ungrab_keyboard(c_, XCB_CURRENT_TIME);
        std::free(reply);
    }
    // Released in reverse order, the way a held combination is let go.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(c_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip, so the releases have been processed when type returns.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return true;
}

// The request is checked, so an error from the server, such as another client already holding the
// same key and modifiers, comes back here and turns into false.
bool X11Client::grabKey(std::uint32_t keysym, std::uint16_t modifiers)
{
    const std::uint8_t code = keycodeOf(c_, keysym);
    if (!code)
        return false;
    xcb_generic_error_t* error = xcb_request_check(
        c_, xcb_grab_key_checked(c_, 1, root_, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

QImage X11Client::grab()
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, root_), nullptr);
    if (!geometry)
        return {};
    const int width = geometry->width;
    const int height = geometry->height;
    std::free(geometry);
    // The whole root area as a Z-pixmap, with every plane included.
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, 0, 0, std::uint16_t(width), std::uint16_t(height), ~0u), nullptr);
    if (!image)
        return {};
    QImage result;
    // Only depth 24 with at least four bytes per pixel is turned into an image; anything else
    // gives a null QImage. The copy is needed because a QImage built over the reply's buffer does
    // not own it, and the buffer is freed on the next line.
    if (image->depth == 24 && xcb_get_image_data_length(image) >= width * height * 4)
        result = QImage(xcb_get_image_data(image), width, height, width * 4, QImage::Format_RGB32).copy();
    std::free(image);
    return result;
}

// The name is interned only if it already exists, so a property name never used on the server
// gives an empty result and creates no atom. Up to 64 values are read.
std::vector<std::uint32_t> X11Client::values(std::uint32_t window, const std::string& property, std::uint32_t type)
{
    std::vector<std::uint32_t> values;
    xcb_intern_atom_reply_t* name =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 1, std::uint16_t(property.size()), property.c_str()), nullptr);
    const xcb_atom_t atom = name ? name->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(name);
    if (atom == XCB_ATOM_NONE)
        return values;
    // A property of another type comes back without a value, so the result stays empty; only
    // 32-bit data is read, and the value length is in bytes, hence the division by 4.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom, type, 0, 64), nullptr);
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// Each atom costs one more round trip for its name; atoms whose name lookup fails are left out.
std::vector<std::string> X11Client::atoms(std::uint32_t window, const std::string& property)
{
    std::vector<std::string> names;
    for (const std::uint32_t atom : values(window, property, XCB_ATOM_ATOM)) {
        xcb_get_atom_name_reply_t* n = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atom), nullptr);
        if (n)
            names.emplace_back(xcb_get_atom_name_name(n), std::size_t(xcb_get_atom_name_name_length(n)));
        std::free(n);
    }
    return names;
}

std::vector<std::uint32_t> X11Client::cardinals(std::uint32_t window, const std::string& property)
{
    return values(window, property, XCB_ATOM_CARDINAL);
}

// Here the atom is created if it does not exist yet, so the lookup also works before any client
// has used that selection name; an owner of None means not owned.
bool X11Client::selectionOwned(const std::string& name)
{
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(name.size()), name.c_str()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

// The condition is checked before the deadline, so a zero limit still checks once; the wait can
// pass the limit by up to one 50 ms sleep plus the time the condition takes.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The parent returns at once with the child's pid; a failed fork leaves pid_ negative, and running
// and terminate then treat the object as having no child.
Child::Child(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
             int extraFd)
{
    pid_ = ::fork();
    if (pid_ != 0)
        return;
    // The child: quiet, with the given environment and descriptor 3.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    // stdout and stdin go to /dev/null while stderr stays inherited. dup2 clears close-on-exec on
    // the new descriptor, so descriptor 3 survives exec even when extraFd was opened with
    // O_CLOEXEC, as XServer's pipe is.
    if (extraFd >= 0)
        ::dup2(extraFd, 3);
    // An empty value unsets the variable and any other value replaces it; every variable not named
    // is inherited from the test process.
    for (const auto& [key, value] : env) {
        if (value.empty())
            ::unsetenv(key.c_str());
        else
            ::setenv(key.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // execvp needs the closing null and searches PATH when program has no slash. If exec fails,
    // the child leaves with _exit(127), which skips the destructors and atexit handlers it copied
    // from the test process.
    argv.push_back(nullptr);
    ::execvp(program.c_str(), argv.data());
    ::_exit(127);
}

// Gives a child that is still running 5 seconds after SIGTERM before SIGKILL.
Child::~Child()
{
    if (running())
        terminate(std::chrono::seconds(5));
}

// Polls without blocking. Once the child is reaped, the result is cached, so the pid is never
// waited on twice. status_ holds the exit code, or -1 when the child ended on a signal.
bool Child::running()
{
    if (pid_ <= 0 || reaped_)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

// A child that has already ended just reports its cached status. A child that ends from SIGTERM's
// default action did not exit by itself, so it also gives -1.
int Child::terminate(std::chrono::milliseconds limit)
{
    if (pid_ <= 0)
        return -1;
    if (!running())
        return status_;
    ::kill(pid_, SIGTERM);
    if (waitFor([this] { return !running(); }, limit))
        return status_;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    status_ = -1;
    return -1;
}

// The pipe is close-on-exec, so neither end leaks into the server except through Child's dup2 of
// the write end onto descriptor 3.
std::unique_ptr<XServer> XServer::start(const std::string& xvfb, int width, int height)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    auto server = std::make_unique<XServer>();
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd: the server picks a free display number and writes it to descriptor 3.
    server->process_ = std::make_unique<Child>(xvfb, std::vector<std::string>{"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                                               std::map<std::string, std::string>{}, fds[1]);
    ::close(fds[1]);
    // The parent closed its copy of the write end just above, so if the server dies without
    // writing, read returns 0 and the loop stops rather than waiting out the 15 seconds.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Reads in 200 ms polls until a full line has arrived, or 15 seconds have passed.
    while (std::chrono::steady_clock::now() < end && number.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 200) > 0) {
            char buffer[16];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, std::size_t(n));
        }
    }
    ::close(fds[0]);
    // Without a full line, the server object is dropped, and its Child's destructor ends the
    // process it started.
    if (number.find('\n') == std::string::npos)
        return nullptr;
    // The text up to the newline is the display number, so "1\n" gives the display ":1".
    number.erase(number.find('\n'));
    server->display_ = ":" + number;
    return server;
}

} // namespace vantile::test

#endif
