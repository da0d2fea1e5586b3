/*
 * Reads and applies a display's image adjustments and its native HDR state through the state's
 * image services, publishing the results into OvraState's image-value and HDR maps. Reading and
 * applying colours happen synchronously. The HDR switch runs as a spawned task, and on success it
 * calls DisplayRequests::readAdvanced to republish the image values, rotations and, when the
 * hardware option is on, the extras.
 */
#include "state/image_actions.h"

#include "state/display_requests.h"
#include "state/ovra_state.h"
#include "state/state_services.h"

#include <utility>

namespace vantile {

std::optional<OvraColorValues> ImageActions::readImageValues(const OvraDisplay& display)
{
    // Mirroring displays and displays not adjustable on their own publish nothing; unreadable
    // curve tables also give none.
    if (!state_.services_->images.individual(display.id, display.key) || display.mirrorSource)
        return std::nullopt;
    QuartzCurves tables;
    try {
        tables = QuartzCurves::reading(display.id);
    } catch (const AdjustmentError&) {
        return std::nullopt;
    }
    // An edit returned by ownedEdit supplies its values; otherwise the display is shown with
    // neutral values.
    if (const std::optional<ColorEdit> edit = state_.services_->images.ownedEdit(display.id, display.key, tables))
        return edit->values;
    return OvraColorValues::neutral();
}

void ImageActions::readImageDetails(const OvraDisplay& display)
{
    ImageValues values = state_.imageValues_;
    // A none result erases the entry so that views drop stale values; the HDR map below is handled
    // the same way.
    if (const std::optional<OvraColorValues> read = readImageValues(display))
        values[display.id] = *read;
    else
        values.erase(display.id);
    state_.setImageValues(std::move(values));

    HdrStates hdr = state_.hdrStates_;
    if (const std::optional<bool> enabled = state_.services_->images.hdrEnabled(display))
        hdr[display.id] = *enabled;
    else
        hdr.erase(display.id);
    state_.setHdrStates(std::move(hdr));
}

void ImageActions::setColors(const OvraColorValues& values, const OvraDisplay& display)
{
    try {
        state_.services_->images.apply(values, display);
    } catch (const std::exception& error) {
        // When applying fails, nothing is republished and the earlier values stay as they were.
        state_.reportError(error);
        return;
    }
    ImageValues published = state_.imageValues_;
    if (const std::optional<OvraColorValues> read = readImageValues(display))
        published[display.id] = *read;
    else
        published.erase(display.id);
    state_.setImageValues(std::move(published));
}

void ImageActions::toggleHDR(const OvraDisplay& display)
{
    const std::optional<bool> enabled = state_.services_->images.hdrEnabled(display);
    // A display without a switchable HDR is left untouched.
    if (!enabled)
        return;
    // The task is neither stored nor cancelled here, so it may outlive the state: it touches
    // nothing and reports nothing once the state is gone or shutting down.
    auto body = [this, guard = state_.lifetime_.guard(), display, wanted = !*enabled]() -> async::Task<> {
        if (!guard || state_.shuttingDown_)
            co_return;
        std::optional<QString> failure;
        try {
            co_await state_.services_->images.setHDR(wanted, display);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!guard || state_.shuttingDown_)
            co_return;
        if (failure) {
            state_.report(*failure);
            co_return;
        }
        state_.requests_->readAdvanced(display);
    };
    async::spawn(std::move(body));
}

} // namespace vantile
