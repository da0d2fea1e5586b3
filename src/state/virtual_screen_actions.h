#pragma once

#include "display/model.h"
#include "display/model_virtual.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace vantile {

class OvraState;

// The state's work on virtual screens: removing a listed one, the saved screens' connect,
// forget and reconnect choices, and creating one with its pairing. Part of OvraState, which
// forwards to it.
class VirtualScreenActions {
public:
    explicit VirtualScreenActions(OvraState& state) : state_(state) { }

    void removeVirtual(const OvraDisplay& display);
    void toggleConnection(const VirtualProfile& profile);
    void forget(const VirtualProfile& profile);
    void create(std::int64_t width, std::int64_t height, bool hiDPI, const QString& name, bool reconnectOnLaunch,
                const QString& mirrorKey);

private:
    // Reverts an open preview before a live screen goes, as removing a listed one does.
    void closePreviewFor(const VirtualProfile& profile);
    // Mirrors the display with the key onto the new screen once both are listed.
    void startPairing(DisplayID screen, const QString& mirrorKey);

    OvraState& state_;
};

} // namespace vantile
