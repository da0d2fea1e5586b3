#pragma once

#include "display/model.h"
#include "display/model_picture.h"

#include <optional>

namespace vantile {

class OvraState;

// The state's image adjustments and native HDR switch. Part of OvraState, which forwards to it.
class ImageActions {
public:
    explicit ImageActions(OvraState& state) : state_(state) { }

    void setColors(const OvraColorValues& values, const OvraDisplay& display);
    void toggleHDR(const OvraDisplay& display);
    // Publishes the display's image values and native HDR state afresh.
    void readImageDetails(const OvraDisplay& display);

private:
    // The display's image values as they can be published: none for a display that mirrors or
    // is not adjustable on its own, or whose tables cannot be read.
    std::optional<OvraColorValues> readImageValues(const OvraDisplay& display);

    OvraState& state_;
};

} // namespace vantile
