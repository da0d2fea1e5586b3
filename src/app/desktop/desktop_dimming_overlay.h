#pragma once

#include "platform/dimming_overlay.h"
#include "platform/geometry.h"

#include <QPointer>
#include <QWidget>

namespace vantile {

// One dimming overlay: a black, frameless, click-through window that never takes the focus.
class DesktopDimmingOverlay final : public platform::DimmingOverlay {
public:
    explicit DesktopDimmingOverlay(const platform::Rect& frame);
    ~DesktopDimmingOverlay() override;

    void setFrame(const platform::Rect& frame, bool redisplay) override;
    void setOpacity(double opacity) override;
    void orderFront() override;
    void close() override;

private:
    QPointer<QWidget> window_;
};

} // namespace vantile
