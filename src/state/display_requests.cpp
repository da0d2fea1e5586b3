/*
 * Runs the state's per-display hardware requests as spawned coroutines and publishes their results
 * through OvraState's setters. Brightness requests and contrast/volume requests each keep one task
 * handle and one counter per display. A new write cancels the task in flight and raises the
 * counter. After its awaits, each task checks its lifetime guard and, at its final check, its
 * cancellation, that the display is still current and that the counter still matches the one it
 * captured; if any check fails, it drops its result. Input-source reads and writes keep no handle
 * and rely on the guard and currency checks alone.
 */
#include "state/display_requests.h"

#include "state/image_actions.h"
#include "state/ovra_state.h"
#include "state/state_services.h"

#include "display/display_details.h"
#include "platform/desktop_screens.h"
#include "platform/shell_services.h"
#include "platform/display_services.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vantile {

namespace {

// A failed change's sentence, naming the display where the hardware could not confirm it.
QString sentenceFor(const std::exception& error, const OvraDisplay& display)
{
    // Only a hardware-readback failure is reworded to carry the display's name. Any other error,
    // including another kind of brightness error, keeps its own what() text.
    if (const auto* hardware = dynamic_cast<const DisplayBrightnessError*>(&error);
        hardware && hardware->kind() == DisplayBrightnessError::Kind::hardwareReadback)
        return DisplayBrightnessError::hardwareReadback(hardware->through(), display.name).errorDescription();
    return QString::fromUtf8(error.what());
}

// A display with no entry counts as 0. A task captured before the first write therefore matches
// until the first increment.
std::uint64_t counterOf(const std::map<DisplayID, std::uint64_t>& counters, DisplayID id)
{
    auto it = counters.find(id);
    return it == counters.end() ? 0 : it->second;
}

// The number of the first screen whose frame holds the point. Screens are walked in the
// desktop's y-down space, where a frame holds a point on [min, max) along both axes. (The rule
// was written for a y-up space with the maximum edges excluded; turned y-down once here, a
// screen 0,0 1512 x 982 holds 0,0 and 1511,981 but not 1512,500, which belongs to the screen to
// its right, nor 700,982, which belongs to the screen below.) The walk stops at the first such
// screen, even when it carries no number.
std::optional<std::int64_t> screenNumberAt(const std::vector<platform::DesktopScreen>& screens, platform::Point p)
{
    for (const platform::DesktopScreen& screen : screens) {
        const platform::Rect& f = screen.frame;
        if (p.x >= f.minX() && p.x < f.maxX() && p.y >= f.minY() && p.y < f.maxY())
            return screen.number;
    }
    // A point outside every frame, such as one in a gap between screens, gives none, and
    // focusDisplay falls back to the main display.
    return std::nullopt;
}

} // namespace

// Picks the display under the pointer, else the main display, else the first one listed. It
// returns none only when the list is empty.
std::optional<OvraDisplay> DisplayRequests::focusDisplay() const
{
    if (state_.shell_) {
        const platform::Point pointer = state_.shell_->pointer().location();
        const std::optional<std::int64_t> number = screenNumberAt(platform::current().desktopScreens().screens(), pointer);
        // The number is range-checked before the cast to DisplayID. A negative or oversized number
        // therefore falls through to the fallbacks instead of wrapping to an unrelated identifier.
        if (number && *number >= 0 && *number <= std::numeric_limits<DisplayID>::max())
            for (const OvraDisplay& d : state_.displays_)
                if (d.id == DisplayID(*number))
                    return d;
    }
    for (const OvraDisplay& d : state_.displays_)
        if (d.isMain)
            return d;
    if (!state_.displays_.empty())
        return state_.displays_.front();
    return std::nullopt;
}

// The handles are cancelled but not erased, so readingBrightness keeps answering true for them
// afterwards.
void DisplayRequests::cancelAll()
{
    for (const auto& entry : sampleTasks_)
        entry.second.cancel();
    for (const auto& entry : adjustmentTasks_)
        entry.second.cancel();
}

void DisplayRequests::discard(DisplayID id)
{
    if (auto it = sampleTasks_.find(id); it != sampleTasks_.end()) {
        async::TaskHandle task = it->second;
        sampleTasks_.erase(it);
        task.cancel();
    }
    // The counter is raised even when no task was stored; operator[] creates the entry when it is
    // absent.
    ++samplesVersion_[id];
    if (auto it = adjustmentTasks_.find(id); it != adjustmentTasks_.end()) {
        async::TaskHandle task = it->second;
        adjustmentTasks_.erase(it);
        task.cancel();
    }
    // Dropping the write record means a later setExtra for this id does not schedule a reread
    // because of the discarded task.
    adjustmentWrites_.erase(id);
    ++adjustmentEpoch_[id];
}

// ---- brightness ----

void DisplayRequests::readBrightness(const OvraDisplay& display)
{
    // The counter is captured now. A setBrightness or discard that lands before the read returns
    // raises it, and this read's sample is then dropped.
    const std::uint64_t version = counterOf(samplesVersion_, display.id);
    auto body = [this, guard = state_.lifetime_.guard(), display, version]() -> async::Task<> {
        // The task fetches its own handle so it can tell, after awaiting the hardware, whether it
        // was cancelled meanwhile.
        const async::TaskHandle self = co_await async::currentTask();
        if (!guard)
            co_return;
        const BrightnessSample sample = co_await state_.services_->brightnessControl.read(display.id);
        if (!guard || self.isCancelled() || state_.shuttingDown_ || !state_.current(display)
            || counterOf(samplesVersion_, display.id) != version)
            co_return;
        // The map is copied, changed and handed back whole through the setter; every publisher in
        // this file follows this pattern.
        BrightnessSamples samples = state_.samples_;
        samples[display.id] = sample;
        state_.setSamples(std::move(samples));
        // The handle is erased only when the sample is published. A superseded task must not erase
        // the newer handle stored under the same id.
        sampleTasks_.erase(display.id);
        // A monitor bus found closed to this user is told once, here where reading meets it.
        if (std::optional<QString> access = state_.services_->brightnessControl.takeAccessNotice())
            state_.report(*access);
    };
    // This replaces any handle already stored for the display without cancelling the task it
    // named.
    sampleTasks_[display.id] = async::spawn(std::move(body));
}

void DisplayRequests::setBrightness(const OvraDisplay& display, double value, bool final)
{
    const DisplayID id = display.id;
    auto known = state_.samples_.find(id);
    // Nothing is written to a display with no sample yet, or whose sample says brightness is
    // unavailable. Otherwise the last sample's method is reused for the optimistic value.
    if (known == state_.samples_.end() || known->second.method == brightness::kUnavailable)
        return;
    if (!state_.current(display))
        return;
    if (auto it = sampleTasks_.find(id); it != sampleTasks_.end())
        it->second.cancel();
    // Raising the counter here makes any earlier read or write of this display fail its counter
    // check.
    const std::uint64_t version = ++samplesVersion_[id];
    // NaN becomes 0, and other values are pinned to the range: 1.4 becomes 1.0 and -0.2 becomes
    // 0.0.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);

    // The slider shows the value before the display confirms it.
    BrightnessSamples samples = state_.samples_;
    samples[id] = BrightnessSample{clamped, known->second.method};
    state_.setSamples(std::move(samples));

    auto body = [this, guard = state_.lifetime_.guard(), display, clamped, final, version]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        // A non-final value, such as one from a slider drag, waits out the debounce first. A newer
        // call during the wait raises the counter and cancels this task, so only the last value of
        // a drag reaches the hardware.
        if (!final)
            co_await async::sleep(OvraState::kBrightnessDebounce);
        if (!guard || self.isCancelled() || counterOf(samplesVersion_, display.id) != version
            || !samplesVersion_.contains(display.id))
            co_return;
        std::optional<BrightnessSample> confirmed;
        std::optional<QString> failure;
        bool cancelled = false;
        try {
            confirmed = co_await state_.services_->brightnessControl.set(display.id, clamped);
        } catch (const async::CancellationError&) {
            cancelled = true;
        } catch (const std::exception& error) {
            failure = sentenceFor(error, display);
        }
        if (!guard || self.isCancelled() || !state_.current(display) || counterOf(samplesVersion_, display.id) != version)
            co_return;
        // Erased only after the checks pass, for the same reason as in readBrightness.
        sampleTasks_.erase(display.id);
        if (confirmed) {
            BrightnessSamples published = state_.samples_;
            published[display.id] = *confirmed;
            state_.setSamples(std::move(published));
            co_return;
        }
        // A superseded write says nothing; either way the display's own value replaces the
        // optimistic one.
        if (!cancelled && failure)
            state_.report(*failure);
        // After a failure or a cancellation thrown by the set, the display is read back so that
        // its real value replaces the optimistic one. The new read captures the counter this task
        // still matches.
        readBrightness(display);
    };
    sampleTasks_[id] = async::spawn(std::move(body));
}

// ---- details of an expanded display ----

void DisplayRequests::readAdvanced(const OvraDisplay& display)
{
    // Image values and the HDR state are read synchronously, and the rotation choices are derived
    // from the display record. Contrast and volume are read only while the hardware option is on.
    state_.image_->readImageDetails(display);
    RotationAngles rotations = state_.rotations_;
    rotations[display.id] = DisplayDetails::rotationChoices(display);
    state_.setRotations(std::move(rotations));
    if (state_.options_.hardware())
        readExtras(display);
}

void DisplayRequests::toggleExpanded(const OvraDisplay& display)
{
    DisplayKeys keys = state_.expanded_;
    // erase returns how many keys it removed. A key that was present is therefore collapsed
    // without any read, and only expanding calls readAdvanced.
    if (keys.erase(display.key) > 0) {
        state_.setExpanded(std::move(keys));
        return;
    }
    keys.insert(display.key);
    state_.setExpanded(std::move(keys));
    readAdvanced(display);
}

// ---- contrast and volume ----

void DisplayRequests::readExtras(const OvraDisplay& display)
{
    const DisplayID id = display.id;
    // Built-in displays and virtual screens have no monitor controls. A stored adjustment task,
    // whether a read or a write, makes this call a no-op.
    if (display.builtIn)
        return;
    if (state_.services_->virtualScreens.displayIDs().contains(id))
        return;
    if (adjustmentTasks_.contains(id))
        return;
    const std::uint64_t epoch = counterOf(adjustmentEpoch_, id);
    auto body = [this, guard = state_.lifetime_.guard(), display, epoch]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        std::map<MonitorAdjustment, double> values;
        // The controls are read one after another. A control that cannot be read is left out of
        // the map instead of failing the whole read.
        for (MonitorAdjustment adjustment : kMonitorAdjustments) {
            // Only the guard is checked between reads. Cancellation, currency and the epoch are
            // checked once, after every control has been read.
            if (!guard)
                co_return;
            const std::optional<double> value = co_await state_.services_->brightnessControl.readAdjustment(display.id, adjustment);
            if (value)
                values[adjustment] = *value;
        }
        if (!guard || self.isCancelled() || !state_.current(display) || counterOf(adjustmentEpoch_, display.id) != epoch)
            co_return;
        MonitorExtras extras = state_.extras_;
        extras[display.id] = std::move(values);
        state_.setExtras(std::move(extras));
        adjustmentTasks_.erase(display.id);
    };
    // Clearing the write record marks the stored task as a read. A following setExtra then has no
    // write of the other control to reread after.
    adjustmentWrites_.erase(id);
    adjustmentTasks_[id] = async::spawn(std::move(body));
}

void DisplayRequests::setExtra(const OvraDisplay& display, MonitorAdjustment adjustment, double value)
{
    const DisplayID id = display.id;
    if (!state_.current(display))
        return;
    // Cancelling a write of the other control leaves that control showing a value the monitor
    // may not have: both are read again once this write is done.
    bool rereadAfter = false;
    if (auto it = adjustmentTasks_.find(id); it != adjustmentTasks_.end()) {
        auto writing = adjustmentWrites_.find(id);
        // A reread is scheduled only when the cancelled task is an unfinished write of the other
        // control. For example, writing volume while a contrast write is pending cancels that
        // write, and both controls are read after this one finishes. A read in flight, or a write
        // of the same control, does not cause a reread.
        rereadAfter = writing != adjustmentWrites_.end() && writing->second != adjustment && !it->second.isDone();
        it->second.cancel();
    }
    // The epoch is captured after the increment, so the task just cancelled no longer matches.
    const std::uint64_t epoch = ++adjustmentEpoch_[id];
    auto body = [this, guard = state_.lifetime_.guard(), display, adjustment, value, epoch, rereadAfter]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        if (!guard)
            co_return;
        std::optional<double> confirmed;
        std::optional<QString> failure;
        try {
            confirmed = co_await state_.services_->brightnessControl.setAdjustment(display.id, adjustment, value);
        } catch (const std::exception& error) {
            failure = sentenceFor(error, display);
        }
        if (!guard || self.isCancelled() || counterOf(adjustmentEpoch_, display.id) != epoch
            || !adjustmentEpoch_.contains(display.id))
            co_return;
        if (confirmed) {
            // A confirmed value is published only while the display is still listed under the same
            // key.
            if (!state_.current(display))
                co_return;
            MonitorExtras extras = state_.extras_;
            extras[display.id][adjustment] = *confirmed;
            state_.setExtras(std::move(extras));
            adjustmentTasks_.erase(display.id);
            adjustmentWrites_.erase(display.id);
            if (rereadAfter)
                readExtras(display);
            co_return;
        }
        // A set that threw, or that returned no value, ends here. Both controls are then read back
        // so that the view shows the monitor's own values.
        adjustmentTasks_.erase(display.id);
        adjustmentWrites_.erase(display.id);
        state_.report(failure.value_or(QString()));
        readExtras(display);
    };
    adjustmentTasks_[id] = async::spawn(std::move(body));
    // The write record is set after the spawn and names the control this task writes. It lasts
    // until the task publishes or fails.
    adjustmentWrites_[id] = adjustment;
}

// ---- input sources ----

void DisplayRequests::readInputs(const OvraDisplay& display)
{
    if (!state_.current(display))
        return;
    // The readingInputs set also marks a read in flight, so a second request for the same display
    // is ignored while one runs.
    if (state_.readingInputs_.contains(display.id))
        return;
    DisplayIDs reading = state_.readingInputs_;
    reading.insert(display.id);
    state_.setReadingInputs(std::move(reading));
    auto body = [this, guard = state_.lifetime_.guard(), display]() -> async::Task<> {
        if (!guard)
            co_return;
        const std::optional<MonitorInputs> read = co_await state_.services_->brightnessControl.inputSources(display.id);
        // The purge of a vanished display clears its reading mark.
        if (!guard || state_.shuttingDown_ || !state_.current(display))
            co_return;
        InputSources inputs = state_.inputs_;
        // An unreadable result erases the earlier list instead of leaving a stale one shown.
        if (read)
            inputs[display.id] = *read;
        else
            inputs.erase(display.id);
        state_.setInputs(std::move(inputs));
        DisplayIDs reading = state_.readingInputs_;
        reading.erase(display.id);
        state_.setReadingInputs(std::move(reading));
    };
    async::spawn(std::move(body));
}

void DisplayRequests::setInput(std::uint16_t value, const OvraDisplay& display)
{
    // A display value kept by a view may name a monitor that has since taken its identifier:
    // that monitor must not be switched.
    if (!state_.current(display)) {
        if (!state_.shuttingDown_)
            state_.report(DisplayBrightnessError::disconnected().errorDescription());
        return;
    }
    // This task is not stored, so a second setInput for the same display runs alongside it and is
    // not cancelled by it.
    auto body = [this, guard = state_.lifetime_.guard(), display, value]() -> async::Task<> {
        if (!guard)
            co_return;
        std::optional<QString> failure;
        try {
            co_await state_.services_->brightnessControl.setInputSource(display.id, value);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!guard || state_.shuttingDown_)
            co_return;
        if (failure) {
            state_.report(*failure);
            co_return;
        }
        // The open list shows the new input at once; the refresh follows.
        if (state_.current(display) && state_.inputs_.contains(display.id)) {
            InputSources inputs = state_.inputs_;
            inputs[display.id].current = value;
            state_.setInputs(std::move(inputs));
        }
        // A refresh is queued only after a successful switch.
        state_.queueRefresh();
    };
    async::spawn(std::move(body));
}

} // namespace vantile
