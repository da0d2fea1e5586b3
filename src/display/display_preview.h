#pragma once

#include "async/weak_guard.h"
#include "display/display_edit.h"
#include "display/display_state.h"
#include "display/rotation.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vantile {

// Runs a display change as a preview: applied for this application only, watched until the
// window server shows it, then kept for the login session or undone. Main thread only.
class DisplayPreview {
public:
    // One running configuration preview.
    class Preview {
    public:
        Preview(DisplayEdit edit, DisplayState before) : edit_(std::move(edit)), before_(std::move(before)) { }

        const DisplayEdit& edit() const { return edit_; }
        // Taken just before the change was applied.
        const DisplayState& before() const { return before_; }
        // The first snapshot that showed the change in effect.
        const std::optional<DisplayState>& after() const { return after_; }
        // For a table-mode switch only: the first snapshot whose mode differed from before while
        // the change was not yet in effect.
        const std::optional<DisplayState>& firstNativeTransition() const { return firstNativeTransition_; }

    private:
        friend class DisplayPreview;
        const DisplayEdit edit_;
        const DisplayState before_;
        std::optional<DisplayState> after_;
        std::optional<DisplayState> firstNativeTransition_;
    };

    // The confirmation looks at once and then up to this many more times, this far apart.
    static constexpr int kRechecks = 12;
    static constexpr std::chrono::milliseconds kRecheckInterval{150};

    DisplayPreview() = default;
    DisplayPreview(const DisplayPreview&) = delete;
    DisplayPreview& operator=(const DisplayPreview&) = delete;

    const std::shared_ptr<Preview>& active() const { return active_; }
    // The running rotation preview; at most one of it and `active` is set.
    const DisplayRotationPreview* rotation() const { return rotation_.get(); }

    // Opens no preview when the change is already in effect. Throws DisplayFailure.
    void start(const DisplayEdit& edit);
    // Turns the display to 0, 90, 180 or 270 degrees through the rotation worker; nothing happens
    // at the current angle. Throws DisplayFailure, OrientationError or what launching throws.
    void previewRotation(const OvraDisplay& display, int degrees);
    // A failure leaves the preview open.
    void keep();
    void revert();

private:
    void observe(const std::shared_ptr<Preview>& preview, int retries);

    std::shared_ptr<Preview> active_;
    std::unique_ptr<DisplayRotationPreview> rotation_;
    async::Lifetime lifetime_;
};

} // namespace vantile
