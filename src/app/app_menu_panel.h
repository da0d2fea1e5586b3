#pragma once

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

// The panel's content view: a popover background with the panel content above it, rounded
// with a radius of 10.
class MenuViewport final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCornerRadius = 10;

    // content may be absent; the viewport then shows only its background.
    MenuViewport(QSize size, QWidget* content);

    QWidget* material() const { return material_; }
    QWidget* host() const { return host_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* material_ = nullptr;
    QWidget* host_ = nullptr;
};

} // namespace vantile
