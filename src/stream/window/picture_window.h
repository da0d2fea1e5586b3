#pragma once

#include <QWindow>

#include <functional>

namespace vantile {

// A native window over a stream's view that only the display server draws into: frames the
// server can show itself go there without their pixels passing through this process. Clicks
// go through it to the view beneath.
class PictureWindow final : public QWindow {
    Q_OBJECT

public:
    PictureWindow();

    // The window came on screen or was uncovered: what it showed is gone.
    std::function<void()> onExposed;

protected:
    void exposeEvent(QExposeEvent* event) override;
};

} // namespace vantile
