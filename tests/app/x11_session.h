#pragma once

// Helpers of the desktop test; built where the XTEST client library is found.
#ifdef VANTILE_HAVE_XTEST

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

namespace vantile::test {

// A client of an X server for desktop tests: finds windows, reads their state, clicks through
// the XTEST extension and grabs the screen.
class X11Client {
public:
    static std::unique_ptr<X11Client> connect(const std::string& display);
    ~X11Client();

    struct Window {
        std::uint32_t id = 0;
        QString name;      // WM_NAME
        QString instance;  // first part of WM_CLASS
        QRect geometry;    // in root coordinates
        bool viewable = false;
    };
    // Every window below the root, depth first.
    std::vector<Window> windows();
    std::optional<Window> find(const std::function<bool(const Window&)>& match);

    void click(QPoint at, int button);
    // Presses the keys in order, then releases them in reverse order, as a person typing a
    // combination would. False when a key has no keycode.
    bool typeCombination(const std::vector<std::uint32_t>& keysyms);
    // Types the combination like typeCombination and answers whether the last press went to a
    // passive grab of another client (the keyboard was grabbed while the keys were held). A
    // program's grabs can be made after its first window shows, so a test waits on this.
    bool typeCombinationIntoGrab(const std::vector<std::uint32_t>& keysyms);
    // Holds the combination on the root window for this client, as another application would;
    // modifiers is an X modifier mask.
    bool grabKey(std::uint32_t keysym, std::uint16_t modifiers);
    QImage grab();
    // The names of the atoms a property of the window holds (_NET_WM_STATE, _NET_WM_WINDOW_TYPE).
    std::vector<std::string> atoms(std::uint32_t window, const std::string& property);
    // The numbers a CARDINAL property of the window holds (_NET_FRAME_EXTENTS).
    std::vector<std::uint32_t> cardinals(std::uint32_t window, const std::string& property);
    // Whether a client owns the selection (a compositing manager owns "_NET_WM_CM_S0").
    bool selectionOwned(const std::string& name);

private:
    // The 32-bit values a property of the window holds, of the given type.
    std::vector<std::uint32_t> values(std::uint32_t window, const std::string& property, std::uint32_t type);
    // Presses and releases the keys; with `grabbed`, whether a grab of another client took them.
    bool type(const std::vector<std::uint32_t>& keysyms, bool* grabbed);
    X11Client() = default;
    void collect(std::uint32_t window, std::vector<Window>& out);

    xcb_connection_t* c_ = nullptr;
    std::uint32_t root_ = 0;
};

// Waits up to the limit for the condition, checking every 50 ms.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// A program started for a test and ended with it: SIGTERM first, SIGKILL when it lingers.
class Child {
public:
    // extraFd: when not negative, passed on as the child's descriptor 3.
    Child(const std::string& program, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
          int extraFd = -1);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool running();
    // Sends SIGTERM and waits up to the limit; the exit status, or -1 when it did not exit by
    // itself in time (it is then killed).
    int terminate(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
};

// An X server of its own on a free display number, gone with the object.
class XServer {
public:
    static std::unique_ptr<XServer> start(const std::string& xvfb, int width, int height);
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<Child> process_;
    std::string display_;
};

} // namespace vantile::test

#endif
