/*
 * Records each call on one fake overlay twice: as the latest value in the shared state, which
 * outlives the overlay, and as a line in the log it borrows, which must outlive the overlay.
 */
#include "platform/fake/fake_dimming_overlay.h"

#include <sstream>
#include <utility>

namespace vantile::platform::fake {

FakeDimmingOverlay::FakeDimmingOverlay(std::shared_ptr<FakeOverlayState> state, std::vector<std::string>& log)
    : state_(std::move(state)), log_(log)
{
}

std::string FakeDimmingOverlay::describe(const Rect& r)
{
    std::ostringstream out;
    // Default stream formatting, so a rect at 10,20 sized 300 by 200 reads "10 20 300 200".
    out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
    return out.str();
}

void FakeDimmingOverlay::setFrame(const Rect& frame, bool redisplay)
{
    state_->frame = frame;
    log_.push_back("frame " + describe(frame) + (redisplay ? " redisplay" : ""));
}

void FakeDimmingOverlay::setOpacity(double opacity)
{
    state_->opacity = opacity;
    std::ostringstream out;
    out << "opacity " << opacity;
    log_.push_back(out.str());
}

void FakeDimmingOverlay::orderFront()
{
    state_->front = true;
    log_.push_back("front");
}

void FakeDimmingOverlay::close()
{
    state_->closed = true;
    log_.push_back("close");
}

} // namespace vantile::platform::fake
