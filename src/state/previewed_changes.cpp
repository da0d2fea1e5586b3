#include "state/ovra_state.h"

#include "async/scheduler.h"

namespace vantile {

bool OvraState::previewOpen() const
{
    return preview_.active() != nullptr || preview_.rotation() != nullptr;
}

void OvraState::previewChange(const std::function<void()>& change)
{
    // Never stack a change on an open one.
    if (previewOpen()) {
        if (presentPreview)
            presentPreview();
        return;
    }
    try {
        change();
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    // A change already in effect opens no preview, and nothing follows.
    if (!previewOpen())
        return;
    setCountdown(kPreviewSeconds);
    if (presentPreview)
        presentPreview();
    timerTask_.cancel();
    timerTask_ = startCountdown();
    queueRefresh();
}

void OvraState::changeMode(const OvraDisplay& display, const OvraMode& mode)
{
    previewChange([&] { preview_.start(DisplayEdit::mode(display, mode)); });
}

void OvraState::mirror(const OvraDisplay& display, const std::optional<OvraDisplay>& source)
{
    previewChange([&] {
        // A mirror shows its source's image: both lose their own adjustments first. A failure
        // of the first skips the second and ends the change.
        if (source) {
            images_.reset(display);
            images_.reset(*source);
        }
        preview_.start(DisplayEdit::mirror(display, source));
    });
}

void OvraState::moveDisplay(const OvraDisplay& display, const OvraDisplay& other, OvraEdge edge)
{
    previewChange([&] { preview_.start(DisplayEdit::move(display, other, edge)); });
}

void OvraState::rotate(const OvraDisplay& display, int degrees)
{
    previewChange([&] { preview_.previewRotation(display, degrees); });
}

void OvraState::makeMain(const OvraDisplay& display)
{
    previewChange([&] { preview_.start(DisplayEdit::main(display)); });
}

async::TaskHandle OvraState::startCountdown()
{
    auto body = [this, guard = lifetime_.guard()]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        // On the monotonic clock: setting the wall clock must neither end the preview at once
        // nor keep it open far beyond its time.
        const async::Millis deadline = async::scheduler().now() + std::chrono::seconds(kPreviewSeconds);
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
            setCountdown(int(seconds));
            co_await async::sleep(kCountdownTick);
        }
        finishPreview(false);
    };
    return async::spawn(std::move(body));
}

void OvraState::finishPreview(bool keep)
{
    timerTask_.cancel();
    try {
        if (keep)
            preview_.keep();
        else
            preview_.revert();
    } catch (const std::exception& error) {
        reportError(error);
        if (keep) {
            try {
                preview_.revert();
            } catch (const std::exception& revertError) {
                reportError(revertError);
            }
        }
        if (previewOpen()) {
            // Waits for the user; no automatic retry.
            setCountdown(0);
            if (presentPreview)
                presentPreview();
            return;
        }
    }
    setCountdown(std::nullopt);
    if (closePreview)
        closePreview();
    queueRefresh();
}

} // namespace vantile
