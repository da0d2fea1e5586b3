/*
 * Makes one virtual display through the platform's virtual-display classes. initWithName first
 * checks that each of the four classes exists and that its instances answer every selector the
 * code calls. It then builds a descriptor, a mode and settings, makes the display and applies the
 * settings, and the handle keeps the display object and its identifier. Every failure is reported
 * through OVVirtualError into the optional out-parameter. No exception leaves these functions:
 * each is noexcept and catches whatever the platform raises.
 */
#include "virtual/ov_virtual_screen_handle.h"

#include "platform/display_services.h"

#include <new>
#include <vector>

namespace vantile {
namespace {

using platform::VirtualDisplayClasses;

// Fixed identifiers written into every descriptor; only the serial differs between screens.
constexpr std::uint32_t kVendorID = 0x4F56;
constexpr std::uint32_t kProductID = 0x5653;
// Used with the millimetres per inch to derive the physical size from the logical one.
constexpr double kPointsPerInch = 110;
constexpr double kMillimetersPerInch = 25.4;
// The refresh rate of the single mode offered.
constexpr double kRefreshRate = 60.0;

// The sentence the user reads for each error code.
constexpr const char* kUnsupported = "This version of macOS does not provide the required virtual display controls.";
constexpr const char* kModeFailed = "macOS could not create the requested virtual display mode.";
constexpr const char* kDeclined = "macOS declined this virtual display. Try a smaller size or release another virtual screen.";
// "macOS could not configure the virtual display (%@).", around the exception's name.
constexpr const char* kRaisedBefore = "macOS could not configure the virtual display (";
constexpr const char* kRaisedAfter = ").";

// If even building the sentence throws, the error is cleared, so the caller sees no error object
// at all rather than a partial one.
void raisedError(std::optional<OVError>* error, const char* exceptionName) noexcept
{
    try {
        // Appended rather than replaced in place: GCC 12 at -O2 misreads the replacement's bounds.
        std::string sentence = kRaisedBefore;
        sentence += exceptionName;
        sentence += kRaisedAfter;
        OVVirtualError(error, kOVVirtualRaised, sentence);
    } catch (...) {
        if (error)
            error->reset();
    }
}

} // namespace

// Any exception during the lookup counts as the class being unavailable. When the class exists and
// the selector list is empty, the answer is true.
bool OVHasMethods(const char* className, std::initializer_list<const char*> selectors) noexcept
{
    try {
        VirtualDisplayClasses& classes = platform::current().virtualDisplays();
        if (!classes.classExists(className))
            return false;
        for (const char* selector : selectors)
            if (!classes.instancesRespond(className, selector))
                return false;
        return true;
    } catch (...) {
        return false;
    }
}

// A null pointer means the caller wants no details. If building the error throws, the optional is
// left empty.
void OVVirtualError(std::optional<OVError>* error, long code, const std::string& sentence) noexcept
{
    if (!error)
        return;
    try {
        error->emplace(kOVVirtualScreensDomain, code, sentence);
    } catch (...) {
        error->reset();
    }
}

OVVirtualScreenHandle::~OVVirtualScreenHandle() = default;

std::unique_ptr<OVVirtualScreenHandle> OVVirtualScreenHandle::initWithName(const std::string& name,
                                                                           std::uint32_t logicalWidth,
                                                                           std::uint32_t logicalHeight, bool hiDPI,
                                                                           std::uint32_t serial,
                                                                           std::optional<OVError>* error) noexcept
{
    // The nothrow allocation returns null when memory runs out; in that case no error is stored.
    std::unique_ptr<OVVirtualScreenHandle> self(new (std::nothrow) OVVirtualScreenHandle);
    if (!self)
        return nullptr;

    const char* descriptorClass = VirtualDisplayClasses::kDescriptorClass;
    const char* settingsClass = VirtualDisplayClasses::kSettingsClass;
    const char* modeClass = VirtualDisplayClasses::kModeClass;
    const char* displayClass = VirtualDisplayClasses::kDisplayClass;
    // The checks short-circuit, and all of them run before anything is made, so a platform without
    // these classes fails with the unsupported code before any object exists.
    const bool available =
        OVHasMethods(descriptorClass,
                     {"setName:", "setVendorID:", "setProductID:", "setSerialNum:", "setMaxPixelsWide:",
                      "setMaxPixelsHigh:", "setSizeInMillimeters:", "setWhitePoint:", "setRedPrimary:",
                      "setGreenPrimary:", "setBluePrimary:", "setQueue:"})
        && OVHasMethods(settingsClass, {"setHiDPI:", "setModes:"})
        && OVHasMethods(modeClass, {"initWithWidth:height:refreshRate:"})
        && OVHasMethods(displayClass, {"initWithDescriptor:", "applySettings:", "displayID"});
    if (!available) {
        OVVirtualError(error, kOVVirtualUnsupported, kUnsupported);
        return nullptr;
    }

    // Whatever is made below is released when this returns without a handle.
    try {
        VirtualDisplayClasses& classes = platform::current().virtualDisplays();
        // HiDPI doubles the backing pixels: 1920×1080 gets maxima of 3840×2160.
        const std::uint32_t scale = hiDPI ? 2 : 1;

        std::unique_ptr<platform::VirtualDescriptor> descriptor = classes.makeDescriptor();
        if (descriptor) {
            descriptor->setName(name);
            descriptor->setVendorID(kVendorID);
            descriptor->setProductID(kProductID);
            descriptor->setSerialNum(serial);
            // An optional selector, kept out of the required list, so it is set only where the
            // instances answer it.
            if (classes.instancesRespond(descriptorClass, "setSerialNumber:"))
                descriptor->setSerialNumber(serial);
            descriptor->setMaxPixelsWide(logicalWidth * scale);
            descriptor->setMaxPixelsHigh(logicalHeight * scale);
            // At 110 points per inch, a width of 1100 gives 1100 × 25.4 / 110 = 254 mm.
            descriptor->setSizeInMillimeters(double(logicalWidth) * kMillimetersPerInch / kPointsPerInch,
                                             double(logicalHeight) * kMillimetersPerInch / kPointsPerInch);
            // sRGB: Rec. 709 primaries with a D65 white point.
            descriptor->setRedPrimary(0.64, 0.33);
            descriptor->setGreenPrimary(0.30, 0.60);
            descriptor->setBluePrimary(0.15, 0.06);
            descriptor->setWhitePoint(0.3127, 0.3290);
            // The platform's callbacks for this display arrive on the main queue.
            descriptor->setQueue(platform::CallbackQueue::Main);
        }

        // The mode takes the logical size, while the descriptor's maxima carry the scaled pixel
        // size.
        std::shared_ptr<platform::VirtualMode> mode = classes.makeMode(logicalWidth, logicalHeight, kRefreshRate);
        std::unique_ptr<platform::VirtualSettings> settings = classes.makeSettings();
        // The descriptor is checked here, together with the other two, so a missing descriptor,
        // settings or mode all give the mode-failed code.
        if (!descriptor || !settings || !mode) {
            OVVirtualError(error, kOVVirtualModeFailed, kModeFailed);
            return nullptr;
        }
        settings->setHiDPI(hiDPI ? 1 : 0);
        settings->setModes({mode});

        std::unique_ptr<platform::VirtualDisplayObject> output = classes.makeDisplay(*descriptor);
        // A display that was made but refused its settings is destroyed when output goes out of
        // scope on return.
        if (!output || !output->applySettings(*settings)) {
            OVVirtualError(error, kOVVirtualDeclined, kDeclined);
            return nullptr;
        }
        const DisplayID id = output->displayID();
        // An identifier of zero is treated as no display.
        if (id == 0) {
            OVVirtualError(error, kOVVirtualDeclined, kDeclined);
            return nullptr;
        }
        // From here on the handle owns the display object, so the display lasts exactly as long as
        // the handle.
        self->_output = std::move(output);
        self->_displayID = id;
        return self;
    } catch (const std::exception& raised) {
        // A platform exception carries its name as its text.
        raisedError(error, raised.what());
    } catch (...) {
        // Exceptions not derived from std::exception are reported under the name "unknown".
        raisedError(error, "unknown");
    }
    // Reached only after one of the handlers above.
    return nullptr;
}

} // namespace vantile
