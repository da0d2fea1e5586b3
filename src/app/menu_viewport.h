#pragma once

#include <QSize>
#include <QWidget>

namespace vantile {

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
