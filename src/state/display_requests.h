#pragma once

#include "async/task.h"
#include "display/model.h"
#include "display/model_picture.h"

#include <cstdint>
#include <map>
#include <optional>

namespace vantile {

class OvraState;

// The state's per-display requests: at most one brightness task and one adjustment task per
// display; a write cancels the task in flight and advances the display's counter, and a result
// is published only while its task is not cancelled, the display is listed under the same key
// and the counter is the one it started with. Part of OvraState, which forwards to it.
class DisplayRequests {
public:
    explicit DisplayRequests(OvraState& state) : state_(state) { }

    std::optional<OvraDisplay> focusDisplay() const;
    void readBrightness(const OvraDisplay& display);
    void setBrightness(const OvraDisplay& display, double value, bool final);
    void readAdvanced(const OvraDisplay& display);
    void toggleExpanded(const OvraDisplay& display);
    void readExtras(const OvraDisplay& display);
    void setExtra(const OvraDisplay& display, MonitorAdjustment adjustment, double value);
    void readInputs(const OvraDisplay& display);
    void setInput(std::uint16_t value, const OvraDisplay& display);

    // A brightness task is in flight for the display.
    bool readingBrightness(DisplayID id) const { return sampleTasks_.contains(id); }
    // Cancels every task in flight (the state is stopping).
    void cancelAll();
    // Forgets a display that left the list: its tasks are cancelled and its counters advanced,
    // so that no late result is published for it.
    void discard(DisplayID id);

private:
    friend struct OvraStateProbe; // tests look at the per-display bookkeeping

    OvraState& state_;
    std::map<DisplayID, async::TaskHandle> sampleTasks_;
    std::map<DisplayID, std::uint64_t> samplesVersion_;
    std::map<DisplayID, async::TaskHandle> adjustmentTasks_;
    std::map<DisplayID, std::uint64_t> adjustmentEpoch_;
    // The control that the adjustment task in flight writes, when it is a write.
    std::map<DisplayID, MonitorAdjustment> adjustmentWrites_;
};

} // namespace vantile
