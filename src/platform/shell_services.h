#pragma once

#include "platform/dimming_overlay.h"
#include "platform/file_panels.h"
#include "platform/geometry.h"
#include "platform/global_hot_keys.h"
#include "platform/pointer_location.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform {

// Every press time and event timestamp of the shell is read from one monotonic clock, in
// seconds; see shellClock().

enum class PressKind { Primary, Secondary };

// A press on the status item: which button, when, and where the pointer was.
struct StatusPress {
    PressKind kind = PressKind::Primary;
    double timestamp = 0;
    Point pointer;
};

// The application's icon in the desktop's status area.
class StatusItem {
public:
    virtual ~StatusItem() = default;

    // name: one of the application's own images; a template image is drawn in the desktop's
    // foreground colour.
    virtual void setImage(const std::string& name, bool isTemplate) = 0;
    virtual void setImageDescription(const std::string& text) = 0;
    virtual void setAccessibilityLabel(const std::string& text) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // Called on left (primary) and right (secondary) button down.
    virtual void setPressHandler(std::function<void(const StatusPress&)> handler) = 0;
    virtual void show() = 0;
    // The button's rectangle in the global display space, when the status area reports one.
    virtual std::optional<Rect> buttonRect() = 0;
    // The button's on state and highlight, which follow the menu panel.
    virtual void setHighlighted(bool on) = 0;
    // Whether the desktop has a status area to show the item in now. Without one the item
    // waits and appears by itself once a status area starts.
    virtual bool available() = 0;
};

// One screen of the real desktop the windows are shown on: its whole frame and the part that
// windows may use (without panels and docks).
struct RealScreen {
    Rect frame;
    Rect available;
    bool operator==(const RealScreen&) const = default;
};

// A mouse-down somewhere on the desktop.
struct ClickEvent {
    Point location;
    double timestamp = 0;
};

// Sees left and right mouse-downs delivered to other applications.
class GlobalClickMonitor {
public:
    virtual ~GlobalClickMonitor() = default;
    // Returns 0 when no monitor could be installed (the desktop offers none).
    virtual std::uint64_t install(std::function<void(const ClickEvent&)> handler) = 0;
    virtual void remove(std::uint64_t token) = 0;
};

// Accessory: the application keeps its windows off the taskbar. Regular: they show there.
enum class Activation { Accessory, Regular };

class ActivationPolicy {
public:
    virtual ~ActivationPolicy() = default;
    virtual Activation current() const = 0;
    virtual void set(Activation policy) = 0;
    // Brings the application forward, ahead of other applications.
    virtual void activate() = 0;
};

// The state of the application's own login item, by the values the product compares with.
enum class LoginItemStatus { NotRegistered = 0, Enabled = 1, RequiresApproval = 2, NotFound = 3 };

// Whether the desktop starts the application when the user logs in.
class LoginItems {
public:
    virtual ~LoginItems() = default;
    // Both throw an exception whose what() is the sentence the user reads.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    virtual LoginItemStatus status() = 0;
    // Shows the desktop's own list of login items, where the user approves one.
    virtual void openApprovalSettings() = 0;
};

// The desktop services the application shell runs on.
class ShellServices {
public:
    virtual ~ShellServices() = default;
    virtual std::unique_ptr<StatusItem> createStatusItem() = 0;
    virtual GlobalClickMonitor& globalClicks() = 0;
    virtual ActivationPolicy& activation() = 0;
    virtual FilePanels& filePanels() = 0;
    virtual FileManager& fileManager() = 0;
    virtual PointerLocation& pointer() = 0;
    virtual LoginItems& loginItems() = 0;
    // Opens a web address in the user's default browser.
    virtual void openURL(const std::string& url) = 0;
    virtual DimmingOverlays& dimming() = 0;
    virtual GlobalHotKeys& hotKeys() = 0;
    // The real desktop's screens, the primary one first. The simulated displays need not match
    // them; the shell keeps its own windows on these.
    virtual std::vector<RealScreen> realScreens() = 0;
};

// Seconds on the shell's monotonic clock.
double shellClock();

} // namespace vantile::platform
