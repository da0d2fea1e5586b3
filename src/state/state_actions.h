#pragma once

#include "display/model.h"

#include <optional>
#include <set>

namespace vantile {

class OvraState;

// The state's actions on whole displays that open no preview: favourite modes, disconnecting
// and reconnecting, streams. Part of OvraState, which forwards to it.
class StateActions {
public:
    explicit StateActions(OvraState& state) : state_(state) { }

    void toggleFavorite(const OvraDisplay& display, const OvraMode& mode);
    bool isFavorite(const OvraDisplay& display, const OvraMode& mode) const;
    std::set<DisplayID> confirmedPhysicalIDs() const;
    void disconnect(const OvraDisplay& display);
    void reconnect(const RestorableScreen& screen);
    bool canDisconnect(const OvraDisplay& display) const;

    void startStream(const OvraDisplay& source, const std::optional<OvraDisplay>& destination);
    void stopStreams(const OvraDisplay& source);
    void stopAllStreams();

private:
    OvraState& state_;
};

} // namespace vantile
