#include "platform/fake/shell_fakes.h"

#include <sstream>
#include <string>

namespace vantile::platform::fake {
namespace {

std::string describe(const Rect& r)
{
    std::ostringstream out;
    out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
    return out.str();
}

class FakeDimmingOverlay final : public DimmingOverlay {
public:
    FakeDimmingOverlay(std::shared_ptr<FakeOverlayState> state, std::vector<std::string>& log)
        : state_(std::move(state)), log_(log)
    {
    }
    void setFrame(const Rect& frame, bool redisplay) override
    {
        state_->frame = frame;
        log_.push_back("frame " + describe(frame) + (redisplay ? " redisplay" : ""));
    }
    void setOpacity(double opacity) override
    {
        state_->opacity = opacity;
        std::ostringstream out;
        out << "opacity " << opacity;
        log_.push_back(out.str());
    }
    void orderFront() override
    {
        state_->front = true;
        log_.push_back("front");
    }
    void close() override
    {
        state_->closed = true;
        log_.push_back("close");
    }

private:
    std::shared_ptr<FakeOverlayState> state_;
    std::vector<std::string>& log_;
};

} // namespace

std::unique_ptr<DimmingOverlay> FakeDimmingOverlays::create(const Rect& frame)
{
    auto state = std::make_shared<FakeOverlayState>();
    state->frame = frame;
    made.push_back(state);
    log.push_back("create " + describe(frame));
    return std::make_unique<FakeDimmingOverlay>(std::move(state), log);
}

std::vector<std::shared_ptr<FakeOverlayState>> FakeDimmingOverlays::open() const
{
    std::vector<std::shared_ptr<FakeOverlayState>> list;
    for (const auto& overlay : made)
        if (!overlay->closed)
            list.push_back(overlay);
    return list;
}

} // namespace vantile::platform::fake
