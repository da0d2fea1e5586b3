#pragma once

#include "app/menu_viewport.h"

#include <QWidget>

#include <functional>

namespace vantile {

// The floating, borderless panel that drops down from the status item. It is never closed,
// only hidden; it takes keyboard input for the controls it hosts.
class AppMenuPanel final : public QWidget {
    Q_OBJECT

public:
    explicit AppMenuPanel(QSize contentSize);

    // Told the content size after every frame change; set once at launch.
    std::function<void(QSize)> fitContent;

    // Moves and resizes the panel, then fits the content to it.
    void setFrame(const QRect& frame);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace vantile
