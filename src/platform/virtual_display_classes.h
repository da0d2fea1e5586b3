#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantile::platform {

using DisplayID = std::uint32_t;

// What a virtual-display class raises instead of answering. Its name is the name the platform
// gives the exception; callers catch it and report that name.
class VirtualDisplayRaised : public std::runtime_error {
public:
    explicit VirtualDisplayRaised(const std::string& name) : std::runtime_error(name) { }
    std::string name() const { return what(); }
};

// Where the display's callbacks run.
enum class CallbackQueue { Main };

// One object of the private descriptor class. Every method may raise.
class VirtualDescriptor {
public:
    virtual ~VirtualDescriptor() = default;
    virtual void setName(const std::string& name) = 0;
    virtual void setVendorID(std::uint32_t vendor) = 0;
    virtual void setProductID(std::uint32_t product) = 0;
    virtual void setSerialNum(std::uint32_t serial) = 0;
    // Sent only when the descriptor's instances answer it.
    virtual void setSerialNumber(std::uint32_t serial) = 0;
    virtual void setMaxPixelsWide(std::uint32_t pixels) = 0;
    virtual void setMaxPixelsHigh(std::uint32_t pixels) = 0;
    virtual void setSizeInMillimeters(double width, double height) = 0;
    virtual void setWhitePoint(double x, double y) = 0;
    virtual void setRedPrimary(double x, double y) = 0;
    virtual void setGreenPrimary(double x, double y) = 0;
    virtual void setBluePrimary(double x, double y) = 0;
    virtual void setQueue(CallbackQueue queue) = 0;
};

// One object of the private mode class: a logical size at a refresh rate.
class VirtualMode {
public:
    virtual ~VirtualMode() = default;
};

// One object of the private settings class. Every method may raise.
class VirtualSettings {
public:
    virtual ~VirtualSettings() = default;
    virtual void setHiDPI(std::uint32_t hiDPI) = 0;
    virtual void setModes(const std::vector<std::shared_ptr<VirtualMode>>& modes) = 0;
};

// The private display object. The display exists as long as this object does: dropping it
// removes the display. Every method may raise.
class VirtualDisplayObject {
public:
    virtual ~VirtualDisplayObject() = default;
    virtual bool applySettings(const VirtualSettings& settings) = 0;
    virtual DisplayID displayID() = 0;
};

// The private virtual-display classes, reached by name. A class that does not exist, or whose
// instances do not answer a selector, is told by the two questions; the makers answer null
// when allocation or initialisation answers nothing, and may raise.
class VirtualDisplayClasses {
public:
    static constexpr const char* kDescriptorClass = "CGVirtualDisplayDescriptor";
    static constexpr const char* kSettingsClass = "CGVirtualDisplaySettings";
    static constexpr const char* kModeClass = "CGVirtualDisplayMode";
    static constexpr const char* kDisplayClass = "CGVirtualDisplay";

    virtual ~VirtualDisplayClasses() = default;
    virtual bool classExists(const std::string& className) = 0;
    virtual bool instancesRespond(const std::string& className, const std::string& selector) = 0;

    virtual std::unique_ptr<VirtualDescriptor> makeDescriptor() = 0;
    virtual std::unique_ptr<VirtualSettings> makeSettings() = 0;
    virtual std::shared_ptr<VirtualMode> makeMode(std::uint32_t width, std::uint32_t height, double refreshRate) = 0;
    virtual std::unique_ptr<VirtualDisplayObject> makeDisplay(const VirtualDescriptor& descriptor) = 0;
};

} // namespace vantile::platform
