/*
 * Wraps the platform's private panel-rotation class in three calls that never throw. panelClass
 * checks under a mutex that the class's library, name and four instance selectors are present, and
 * caches the answer until the platform generation changes. OVPanel makes a panel only for an
 * online display and drops one bound to another display. OVCanRotateDisplay and OVRequestRotation
 * each build a fresh panel through OVPanel, and any exception becomes false.
 */
#include "display/rotation_panel.h"

#include "platform/display_services.h"

#include <mutex>
#include <optional>

namespace vantile {
namespace {

// The class, once its library, name and selectors were all found; looked up once per
// installed platform (once for the life of the product's process).
platform::PanelRotation* panelClass()
{
    static std::mutex mutex;
    // Empty at first, so the first call never equals a generation and always runs the lookup.
    static std::optional<std::uint64_t> loadedFor;
    static platform::PanelRotation* loaded = nullptr;
    std::lock_guard guard(mutex);
    platform::Platform& platform = platform::current();
    // A new generation drops the cached pointer before checking again, so a failed check leaves
    // nullptr rather than a stale class.
    if (loadedFor != platform::generation()) {
        loadedFor = platform::generation();
        loaded = nullptr;
        using platform::PanelRotation;
        platform::PrivateNames& names = platform.privateNames();
        platform::PanelRotation& rotation = platform.panelRotation();
        // Short-circuits: once usable is false, the loop below queries no further selectors.
        bool usable = names.openLibrary(PanelRotation::kLibrary) && names.lookup(PanelRotation::kClassName);
        for (const char* selector : {PanelRotation::kInitSelector, PanelRotation::kDisplayIDSelector,
                                     PanelRotation::kCanRotateSelector, PanelRotation::kSetOrientationSelector})
            usable = usable && rotation.instancesRespond(selector);
        if (usable)
            loaded = &rotation;
    }
    return loaded;
}

} // namespace

std::unique_ptr<platform::RotationPanel> OVPanel(DisplayID display) noexcept
{
    try {
        platform::PanelRotation* rotation = panelClass();
        // An offline display gets no panel even when the class is usable.
        if (!rotation || !platform::current().displays().isOnline(display))
            return nullptr;
        std::unique_ptr<platform::RotationPanel> panel = rotation->makePanel(display);
        // A panel that reports a different display is treated as none.
        if (!panel || panel->displayID() != display)
            return nullptr;
        return panel;
    } catch (...) {
        return nullptr;
    }
}

bool OVCanRotateDisplay(DisplayID display) noexcept
{
    try {
        std::unique_ptr<platform::RotationPanel> panel = OVPanel(display);
        return panel && panel->canChangeOrientation();
    } catch (...) {
        return false;
    }
}

bool OVRequestRotation(DisplayID display, int degrees) noexcept
{
    // The angle is checked before any platform call, so 45 answers false without looking up the
    // class.
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return false;
    try {
        std::unique_ptr<platform::RotationPanel> panel = OVPanel(display);
        if (!panel || !panel->canChangeOrientation())
            return false;
        panel->setOrientation(degrees);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace vantile
