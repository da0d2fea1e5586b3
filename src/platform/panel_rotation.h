#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// What the panel class raises instead of answering; callers catch it and treat the call as
// failed.
class PanelRaised : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One object of the private display-panel class, bound to one display. Every method may raise.
class RotationPanel {
public:
    virtual ~RotationPanel() = default;
    virtual DisplayID displayID() = 0;
    virtual bool canChangeOrientation() = 0;
    // Asks for the angle and returns at once; the new angle shows later.
    virtual void setOrientation(int degrees) = 0;
};

// The private display-panel class that can turn a display, reached by name: the library and
// the class are looked up through `PrivateNames` first, then the selectors its instances need.
class PanelRotation {
public:
    static constexpr const char* kLibrary = "/System/Library/PrivateFrameworks/MonitorPanel.framework/MonitorPanel";
    static constexpr const char* kClassName = "MPDisplay";
    static constexpr const char* kInitSelector = "initWithCGSDisplayID:";
    static constexpr const char* kDisplayIDSelector = "displayID";
    static constexpr const char* kCanRotateSelector = "canChangeOrientation";
    static constexpr const char* kSetOrientationSelector = "setOrientation:";

    virtual ~PanelRotation() = default;
    // Whether instances of the class answer the selector.
    virtual bool instancesRespond(const std::string& selector) = 0;
    // A new object made for the display (its initialiser); null when none is made. May raise.
    virtual std::unique_ptr<RotationPanel> makePanel(DisplayID display) = 0;
};

} // namespace vantile::platform
