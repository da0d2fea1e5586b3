#include "state/previewed_changes.h"

#include "state/ovra_state.h"
#include "state/state_services.h"

#include "async/scheduler.h"

namespace vantile {

bool PreviewedChanges::previewOpen() const
{
    return state_.services_->preview.active() != nullptr || state_.services_->preview.rotation() != nullptr;
}

void PreviewedChanges::previewChange(const std::function<void()>& change)
{
    // Never stack a change on an open one.
    if (previewOpen()) {
        if (state_.presentPreview)
            state_.presentPreview();
        return;
    }
    try {
        change();
    } catch (const std::exception& error) {
        state_.reportError(error);
        return;
    }
    // A change already in effect opens no preview, and nothing follows.
    if (!previewOpen())
        return;
    state_.setCountdown(OvraState::kPreviewSeconds);
    if (state_.presentPreview)
        state_.presentPreview();
    timerTask_.cancel();
    timerTask_ = startCountdown();
    state_.queueRefresh();
}

void PreviewedChanges::changeMode(const OvraDisplay& display, const OvraMode& mode)
{
    previewChange([&] { state_.services_->preview.start(DisplayEdit::mode(display, mode)); });
}

void PreviewedChanges::mirror(const OvraDisplay& display, const std::optional<OvraDisplay>& source)
{
    previewChange([&] {
        // A mirror shows its source's image: both lose their own adjustments first. A failure
        // of the first skips the second and ends the change.
        if (source) {
            state_.services_->images.reset(display);
            state_.services_->images.reset(*source);
        }
        state_.services_->preview.start(DisplayEdit::mirror(display, source));
    });
}

void PreviewedChanges::moveDisplay(const OvraDisplay& display, const OvraDisplay& other, OvraEdge edge)
{
    previewChange([&] { state_.services_->preview.start(DisplayEdit::move(display, other, edge)); });
}

void PreviewedChanges::rotate(const OvraDisplay& display, int degrees)
{
    previewChange([&] { state_.services_->preview.previewRotation(display, degrees); });
}

void PreviewedChanges::makeMain(const OvraDisplay& display)
{
    previewChange([&] { state_.services_->preview.start(DisplayEdit::main(display)); });
}

async::TaskHandle PreviewedChanges::startCountdown()
{
    auto body = [this, guard = state_.lifetime_.guard()]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        // On the monotonic clock: setting the wall clock must neither end the preview at once
        // nor keep it open far beyond its time.
        const async::Millis deadline = async::scheduler().now() + std::chrono::seconds(OvraState::kPreviewSeconds);
        for (;;) {
            if (!guard || self.isCancelled())
                co_return;
            // Closed by other means: the countdown keeps its last value until the next finish.
            if (!previewOpen())
                co_return;
            const async::Millis left = deadline - async::scheduler().now();
            const auto seconds = left.count() > 0 ? (left.count() + 999) / 1000 : 0;
            if (seconds <= 0)
                break;
            state_.setCountdown(int(seconds));
            co_await async::sleep(OvraState::kCountdownTick);
        }
        finishPreview(false);
    };
    return async::spawn(std::move(body));
}

void PreviewedChanges::finishPreview(bool keep)
{
    timerTask_.cancel();
    try {
        if (keep)
            state_.services_->preview.keep();
        else
            state_.services_->preview.revert();
    } catch (const std::exception& error) {
        state_.reportError(error);
        if (keep) {
            try {
                state_.services_->preview.revert();
            } catch (const std::exception& revertError) {
                state_.reportError(revertError);
            }
        }
        if (previewOpen()) {
            // Waits for the user; no automatic retry.
            state_.setCountdown(0);
            if (state_.presentPreview)
                state_.presentPreview();
            return;
        }
    }
    state_.setCountdown(std::nullopt);
    if (state_.closePreview)
        state_.closePreview();
    state_.queueRefresh();
}

} // namespace vantile
