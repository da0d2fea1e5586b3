#include "settings/pref_group.h"

#include "settings/settings_kit.h"
#include "ui/style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantile::settings {
namespace {

constexpr qreal kRadius = 6;
constexpr qreal kFillOpacity = 0.042;
constexpr qreal kStrokeOpacity = 0.1;
constexpr qreal kStrokeWidth = 0.7;

class GroupBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF outline = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(outline, kRadius, kRadius);
        p.fillPath(shape, ui::primaryColor(kFillOpacity, palette()));
        // Stroked along the inside of the outline.
        const qreal inset = kStrokeWidth / 2;
        QPainterPath edge;
        edge.addRoundedRect(outline.adjusted(inset, inset, -inset, -inset), kRadius - inset, kRadius - inset);
        p.setPen(QPen(ui::primaryColor(kStrokeOpacity, palette()), kStrokeWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(edge);
    }
};

} // namespace

PrefGroup::PrefGroup(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    titleLabel_ = plainLabel(title, this);
    titleLabel_->setFont(ui::systemFont(13, QFont::Bold));
    titleLabel_->setContentsMargins(2, 0, 0, 0);
    column->addWidget(titleLabel_);

    box_ = new GroupBox(this);
    content_ = new QVBoxLayout(box_);
    content_->setContentsMargins(12, 12, 12, 12);
    content_->setSpacing(10);
    column->addWidget(box_);
}

} // namespace vantile::settings
