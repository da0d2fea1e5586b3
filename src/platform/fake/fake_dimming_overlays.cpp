/*
 * Makes fake overlays that share this factory's log, and keeps each overlay's state so tests can
 * read it after the overlay is gone.
 */
#include "platform/fake/shell_fakes.h"

#include "platform/fake/fake_dimming_overlay.h"

#include <string>

namespace vantile::platform::fake {

std::unique_ptr<DimmingOverlay> FakeDimmingOverlays::create(const Rect& frame)
{
    auto state = std::make_shared<FakeOverlayState>();
    state->frame = frame;
    made.push_back(state);
    log.push_back("create " + FakeDimmingOverlay::describe(frame));
    return std::make_unique<FakeDimmingOverlay>(std::move(state), log);
}

std::vector<std::shared_ptr<FakeOverlayState>> FakeDimmingOverlays::open() const
{
    std::vector<std::shared_ptr<FakeOverlayState>> list;
    // An overlay destroyed without close() still counts as open.
    for (const auto& overlay : made)
        if (!overlay->closed)
            list.push_back(overlay);
    return list;
}

} // namespace vantile::platform::fake
