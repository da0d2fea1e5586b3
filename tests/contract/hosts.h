#pragma once

// The desktops the contract suite holds to one behaviour. Each host starts its desktop once per
// suite, reads what the desktop shows through the desktop's own tool or as another client of its
// own protocol (never through Vantile's display services), and changes it as another program.

#include "platform/display_services.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantile::test {

// What one output shows, in the desktop's own space (logical pixels where it has them).
struct Look {
    bool on = false;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1;
    bool main = false;
    int degrees = 0;
    std::string mode; // the desktop's own name or size of the mode shown
    bool operator==(const Look&) const;
};
// Every output by the desktop's name of it.
using Desktop = std::map<std::string, Look>;
std::string describe(const Desktop& desktop);

// Whether the shown outputs make one desktop: none overlaps another (mirrors, which show one
// area, count once) and each touches the rest along an edge. Empty when so, else why not.
std::string gaps(const Desktop& desktop);

class Host {
public:
    virtual ~Host() = default;
    virtual const char* name() const = 0;
    // The application's platform on this desktop, opened anew.
    virtual std::unique_ptr<platform::Platform> open(std::string* why) = 0;
    // What the desktop shows now.
    virtual Desktop desktop() = 0;
    // The starting layout again, as another program sets it; false when the desktop refuses.
    virtual bool reset() = 0;
    // The display identifier the application's platform gives an output.
    virtual platform::DisplayID id(const std::string& output) = 0;
    // The outputs of the starting layout, the main display first.
    virtual std::vector<std::string> outputs() const = 0;
    virtual bool mirrors() const { return true; }
    // Another program moves an output down by `dy`, keeping it beside the others.
    virtual bool otherMovesDown(const std::string& output, int dy) = 0;
    // Ends the desktop and starts it again under the running application; false, with the
    // reason in `why`, where Vantile does not reconnect to this desktop yet or it does not
    // come back.
    virtual bool restart(std::string* why)
    {
        *why = "Vantile does not reconnect to this desktop yet.";
        return false;
    }
    virtual bool restarts() const { return false; }
    // Another program switches an output off, or on again where it was at the start.
    virtual bool otherSwitches(const std::string& output, bool on) = 0;
    // Another program shows an output at a scale that is not whole; none where the desktop has
    // no such scale.
    virtual std::optional<double> otherSetsFractionalScale(const std::string&) { return std::nullopt; }
    // The environment that makes a program started from this one choose this desktop.
    virtual std::map<std::string, std::string> environment() const = 0;
};

std::unique_ptr<Host> startXorg(std::string* why);
std::unique_ptr<Host> startMutter(std::string* why);
std::unique_ptr<Host> startKwin(std::string* why);

} // namespace vantile::test
