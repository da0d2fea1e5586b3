#pragma once

#include "platform/fake/shell_fakes.h"

#include <memory>
#include <string>
#include <vector>

namespace vantile::platform::fake {

// One overlay of FakeDimmingOverlays: keeps what it was told in its state and writes each call
// to the shared log.
class FakeDimmingOverlay final : public DimmingOverlay {
public:
    FakeDimmingOverlay(std::shared_ptr<FakeOverlayState> state, std::vector<std::string>& log);

    // A frame as the log writes it: "x y w h".
    static std::string describe(const Rect& r);

    void setFrame(const Rect& frame, bool redisplay) override;
    void setOpacity(double opacity) override;
    void orderFront() override;
    void close() override;

private:
    std::shared_ptr<FakeOverlayState> state_;
    std::vector<std::string>& log_;
};

} // namespace vantile::platform::fake
