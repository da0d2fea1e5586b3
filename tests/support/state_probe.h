/*
 * Static accessors that give a test mutable references into an OvraState's services, its
 * per-display request bookkeeping and its previewed-change timer task. They reach these through
 * the state's `services_`, `requests_` and `previewed_` members. Each reference is valid only
 * while the OvraState it came from is alive.
 */
#pragma once

#include "state/display_requests.h"
#include "state/ovra_state.h"
#include "state/previewed_changes.h"
#include "state/state_services.h"

#include <cstdint>
#include <map>

namespace vantile {

// Reaches the services and the per-display bookkeeping that no view sees.
struct OvraStateProbe {
    static DisplayPreview& preview(OvraState& s) { return s.services_->preview; }
    static DisplayStreams& streams(OvraState& s) { return s.services_->streams; }
    static ImageAdjustments& images(OvraState& s) { return s.services_->images; }
    static ScreenConnections& connections(OvraState& s) { return s.services_->connections; }
    static VirtualScreens& virtualScreens(OvraState& s) { return s.services_->virtualScreens; }
    static std::map<DisplayID, async::TaskHandle>& sampleTasks(OvraState& s) { return s.requests_->sampleTasks_; }
    static std::map<DisplayID, async::TaskHandle>& adjustmentTasks(OvraState& s) { return s.requests_->adjustmentTasks_; }
    // The version and epoch counters are kept per DisplayID in std::map. Using operator[] on the
    // returned map inserts a zero entry for a display that has none.
    static std::map<DisplayID, std::uint64_t>& samplesVersion(OvraState& s) { return s.requests_->samplesVersion_; }
    static std::map<DisplayID, std::uint64_t>& adjustmentEpoch(OvraState& s) { return s.requests_->adjustmentEpoch_; }
    static const async::TaskHandle& timerTask(OvraState& s) { return s.previewed_->timerTask_; }
};

} // namespace vantile
