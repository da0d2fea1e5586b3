#pragma once

#include "platform/display_services.h"
#include "platform/screen_capture.h"

#include <memory>
#include <optional>

namespace vantile::platform::kde {

// What the compositor's protocols do not offer answers as absent (the shared absent services);
// capture answers at once, with a sentence of its own.
class NoScreenCapture final : public ScreenCapture {
public:
    bool preflightAccess() override { return true; }
    bool requestAccess() override { return true; }
    void shareableContent(bool, bool, ContentHandler done) override
    {
        done(std::nullopt, CaptureError{kNotImplemented, "KDE Plasma on Wayland does not let Vantile capture a display, "
                                                         "so display streams need an X11 session."});
    }
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter&, const CaptureConfiguration&, StopHandler) override
    {
        return nullptr;
    }
};

} // namespace vantile::platform::kde
