/*
 * Holds the fixed set of private library paths, function names and class names the simulated
 * platform provides. rotation_sim checks panel selectors against this set together with the
 * world's `missing` set.
 */
#include "platform/sim/private_names.h"

namespace vantile::platform::sim {

// The set is built once, on the first call, as a function-local static whose initialization the
// language makes thread-safe, and later calls return the same instance.
const std::set<std::string>& providedNames()
{
    // Names match by exact string. Library entries are full paths and functions are bare names.
    // The panel class's selectors are also bare, while the virtual-display selectors are written
    // Class.selector, so the same selector on two classes stays distinct.
    static const std::set<std::string> names = {
        "/System/Library/PrivateFrameworks/SkyLight.framework/SkyLight",
        "CGSGetNumberOfDisplayModes",
        "CGSGetDisplayModeDescriptionOfLength",
        "CGSGetCurrentDisplayMode",
        "CGSConfigureDisplayMode",
        "/System/Library/Frameworks/CoreGraphics.framework/CoreGraphics",
        "CGSConfigureDisplayEnabled",
        "/System/Library/Frameworks/CoreDisplay.framework/CoreDisplay",
        "CoreDisplay_DisplayCreateInfoDictionary",
        "/System/Library/PrivateFrameworks/MonitorPanel.framework/MonitorPanel",
        "MPDisplay",
        "initWithCGSDisplayID:",
        "displayID",
        "canChangeOrientation",
        "setOrientation:",
        "/System/Library/PrivateFrameworks/DisplayServices.framework/DisplayServices",
        "DisplayServicesGetBrightness",
        "DisplayServicesSetBrightness",
        "SLSDisplaySupportsHDRMode",
        "SLSDisplayIsHDRModeEnabled",
        "SLSDisplaySetHDRModeEnabled",
        // The virtual-display classes; their selectors are qualified by their class.
        "CGVirtualDisplayDescriptor",
        "CGVirtualDisplayDescriptor.setName:",
        "CGVirtualDisplayDescriptor.setVendorID:",
        "CGVirtualDisplayDescriptor.setProductID:",
        "CGVirtualDisplayDescriptor.setSerialNum:",
        "CGVirtualDisplayDescriptor.setSerialNumber:",
        "CGVirtualDisplayDescriptor.setMaxPixelsWide:",
        "CGVirtualDisplayDescriptor.setMaxPixelsHigh:",
        "CGVirtualDisplayDescriptor.setSizeInMillimeters:",
        "CGVirtualDisplayDescriptor.setWhitePoint:",
        "CGVirtualDisplayDescriptor.setRedPrimary:",
        "CGVirtualDisplayDescriptor.setGreenPrimary:",
        "CGVirtualDisplayDescriptor.setBluePrimary:",
        "CGVirtualDisplayDescriptor.setQueue:",
        "CGVirtualDisplaySettings",
        "CGVirtualDisplaySettings.setHiDPI:",
        "CGVirtualDisplaySettings.setModes:",
        "CGVirtualDisplayMode",
        "CGVirtualDisplayMode.initWithWidth:height:refreshRate:",
        "CGVirtualDisplay",
        "CGVirtualDisplay.initWithDescriptor:",
        "CGVirtualDisplay.applySettings:",
        "CGVirtualDisplay.displayID",
    };
    // Callers get a const reference to the one static instance, never a copy.
    return names;
}

} // namespace vantile::platform::sim
