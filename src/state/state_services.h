#pragma once

// The services behind OvraState. Only the state's own files, the shell's wiring and tests
// include this header; views reach none of it.

#include "display/display_preview.h"
#include "display/screen_connections.h"
#include "picture/brightness_control.h"
#include "picture/image_adjustments.h"
#include "stream/display_streams.h"
#include "virtual/virtual_screens.h"

#include <memory>

namespace vantile {

struct StateServices {
    StateServices(platform::DimmingOverlays* dimming, std::unique_ptr<ProfileStore> profiles)
        : brightnessControl(dimming), virtualScreens(std::move(profiles))
    {
    }

    // In construction order; the virtual screens end first.
    DisplayPreview preview;
    BrightnessControl brightnessControl;
    DisplayStreams streams;
    ImageAdjustments images;
    ScreenConnections connections;
    // The live virtual screens and the saved profiles.
    VirtualScreens virtualScreens;
};

} // namespace vantile
