/*
 * Lays out, paints and drives the capsule slider. Free functions turn a width and a value into
 * positions, which serve both to paint and to map a pointer x back to a value. A drag holds its
 * own position, which shown() prefers over the owner's value, and reports each move through live
 * and the end through commit. Key and assistive steps commit through stepBy. Value changes raise
 * an accessibility event while assistive technology is active.
 */
#include "menu/pill_slider.h"

#include "menu/pill_accessible.h"
#include "ui/focus_ring.h"
#include "ui/plain_text.h"
#include "ui/style.h"
#include "ui/symbols.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vantile {

namespace {

constexpr double kInset = 10;
constexpr double kKnob = 19;
constexpr int kSymbolFrame = 14;
constexpr int kLabelSpacing = 5;
constexpr int kTextSize = 10;
// A disabled slider is drawn at half opacity, its texts at this.
constexpr double kDisabledTextOpacity = 0.8;

QPainterPath capsule(const QRectF& r)
{
    QPainterPath path;
    const qreal radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

} // namespace

double pillClamp(double value)
{
    // NaN would pass through the min and max below unchanged, so every non-finite value becomes 0
    // first.
    if (!std::isfinite(value))
        return 0;
    return std::min(std::max(value, 0.0), 1.0);
}

// With width 200 and shown 0.5, the track is 180, the knob centre 100 and the fill 110, with 7 at
// each end of the label row; the fill reaches one inset past the knob but never beyond the width.
PillGeometry pillGeometry(double width, double shown, bool hasRightText)
{
    PillGeometry g;
    const double v = pillClamp(shown);
    g.track = std::max(width - 2 * kInset, 1.0);
    g.knob = v * g.track + kInset;
    g.fill = std::min(g.knob + kInset, width);
    // Near the left end the row starts 13 past the knob so the text clears it: shown 0.1 on width
    // 200 puts the knob at 28 and the row start at 41.
    g.leading = g.knob < 50 ? g.knob + 13 : 7;
    // Near the right end, and only with right text, the row ends 13 short of the knob: knob 150 on
    // width 200, which is over 132, leaves 63 after the row.
    g.trailing = hasRightText && g.knob > width - 68 ? width - g.knob + 13 : 7;
    // A narrow slider never gets a negative space.
    g.leading = std::max(g.leading, 0.0);
    g.trailing = std::max(g.trailing, 0.0);
    return g;
}

double pillPosition(double width, double x)
{
    const double track = std::max(width - 2 * kInset, 1.0);
    return pillClamp((x - kInset) / track);
}

// For 0.125 this rounds 12.5 to 13 and returns 13%.
QString wholePercent(double value)
{
    // std::round takes halves away from zero.
    return QString::number(static_cast<long long>(std::round(value * 100))) + QLatin1Char('%');
}

PillSlider::PillSlider(QString title, QString symbol, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), symbol_(std::move(symbol))
{
    // The static's initialiser runs once per process, so only the first slider built installs the
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(PillAccessible::factory);
        return true;
    }();
    (void)installed;
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setToolTip(ui::plainToolTip(title_));
    setAccessibleName(title_);
}

void PillSlider::setTitle(const QString& title)
{
    if (title_ == title)
        return;
    title_ = title;
    // The title may carry a display's name.
    setToolTip(ui::plainToolTip(title_));
    setAccessibleName(title_);
}

void PillSlider::setSymbol(const QString& symbol)
{
    if (symbol_ == symbol)
        return;
    symbol_ = symbol;
    update();
}

void PillSlider::setValue(double value)
{
    // An equal value, or NaN over NaN (which never compares equal), returns without a repaint or
    // an accessibility event.
    if (value_ == value || (std::isnan(value_) && std::isnan(value)))
        return;
    value_ = value;
    update();
    notifyValue();
}

void PillSlider::setLeftText(Text text)
{
    leftText_ = std::move(text);
    update();
}

void PillSlider::setRightText(Text text)
{
    rightText_ = std::move(text);
    update();
}

double PillSlider::shown() const
{
    return pillClamp(dragValue_ ? *dragValue_ : value_);
}

QString PillSlider::leftText() const
{
    return leftText_ ? leftText_(shown()) : wholePercent(shown());
}

QString PillSlider::rightText() const
{
    return rightText_ ? rightText_(shown()) : QString();
}

QString PillSlider::accessibleValue() const
{
    return leftText() + QLatin1Char(' ') + rightText();
}

PillGeometry PillSlider::geometry() const
{
    return pillGeometry(width(), shown(), !rightText().isEmpty());
}

bool PillSlider::isDark() const
{
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

void PillSlider::stepBy(int direction)
{
    if (!isEnabled())
        return;
    // Home and End jump to 1 and 0. Other counts move from the shown value, so during a drag they
    // start from the drag position: shown 0.42, step 0.05 and direction 1 give 0.47. Nothing is
    // stored here; only commit receives the result.
    const double next = direction == kEveryStep ? 1.0 : direction == -kEveryStep ? 0.0 : pillClamp(shown() + direction * step_);
    if (commit_)
        commit_(next);
}

QSize PillSlider::sizeHint() const
{
    return {120, kHeight};
}

QSize PillSlider::minimumSizeHint() const
{
    return {0, kHeight};
}

void PillSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);

    const bool dark = isDark();
    const double w = width();
    const QRectF whole(0, 0, w, kHeight);
    const QString left = leftText();
    const QString right = rightText();
    const PillGeometry g = pillGeometry(w, shown(), !right.isEmpty());

    p.fillPath(capsule(whole), QColor::fromRgbF(0, 0, 0, dark ? 0.27f : 0.19f));
    p.fillPath(capsule(QRectF(0, 0, g.fill, kHeight)), QColor::fromRgbF(1, 1, 1, dark ? 0.40f : 0.94f));

    // The label row: symbol, left text, a gap, right text. Disabled, the row is dimmed less
    // than the rest and in the active text colour, so that it stays legible on the light fill.
    QPalette active = palette();
    active.setCurrentColorGroup(QPalette::Active);
    const QColor ink = ui::primaryColor(0.76, active);
    const QFont font = ui::systemFont(kTextSize);
    p.save();
    if (!isEnabled())
        p.setOpacity(kDisabledTextOpacity);
    p.setFont(font);
    p.setPen(ink);
    const double rowLeft = g.leading;
    const double rowRight = std::max(w - g.trailing, rowLeft);
    const QFontMetricsF metrics(font);
    double x = rowLeft;
    const QPixmap symbol = ui::Symbols::pixmap(symbol_, QSize(kTextSize, kTextSize), ink, devicePixelRatioF());
    // The symbol is drawn only if its 14-wide frame fits the row, with half a pixel of slack, but
    // its space is reserved either way.
    if (!symbol.isNull() && x + kSymbolFrame <= rowRight + 0.5)
        p.drawPixmap(QPointF(x + (kSymbolFrame - kTextSize) / 2.0, (kHeight - kTextSize) / 2.0), symbol);
    x += kSymbolFrame + kLabelSpacing;
    const double rightWidth = right.isEmpty() ? 0 : metrics.horizontalAdvance(right);
    // The left text gets what the full right text and one spacing leave: row end 193, x 26 and a
    // 40-wide right text leave 193 - 26 - 45 = 122.
    const double leftRoom = std::max(rowRight - x - (right.isEmpty() ? 0 : rightWidth + kLabelSpacing), 0.0);
    p.drawText(QRectF(x, 0, leftRoom, kHeight), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(left, Qt::ElideRight, leftRoom));
    if (!right.isEmpty()) {
        // The right text is limited only by the room after the symbol, so it is elided only when
        // it alone cannot fit, and it takes precedence over the left text.
        const double room = std::max(rowRight - x, 0.0);
        const double shownWidth = std::min(rightWidth, room);
        p.drawText(QRectF(rowRight - shownWidth, 0, shownWidth, kHeight), Qt::AlignRight | Qt::AlignVCenter,
                   metrics.elidedText(right, Qt::ElideRight, shownWidth));
    }
    p.restore();

    // The knob with its soft shadow.
    const QPointF centre(g.knob, kHeight / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.23f));
    p.drawEllipse(centre + QPointF(0, 0.5), kKnob / 2 + 0.75, kKnob / 2 + 0.75);
    p.setBrush(QColor::fromRgbF(1, 1, 1, dark ? 0.87f : 1.0f));
    p.drawEllipse(centre, kKnob / 2, kKnob / 2);

    // The border, stroked inside the edge.
    const qreal line = 0.7;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ui::primaryColor(pointerHover_ ? 0.42 : 0.23, palette()), line));
    p.drawPath(capsule(whole.adjusted(line / 2, line / 2, -line / 2, -line / 2)));
    if (ui::showsFocusRing(*this))
        ui::drawFocusRing(p, whole, kHeight / 2.0, palette().color(QPalette::Highlight));
}

void PillSlider::dragTo(double x)
{
    // Every pointer position becomes the drag value and goes to live, but not to commit.
    const double f = pillPosition(width(), x);
    dragValue_ = f;
    update();
    notifyValue();
    if (live_)
        live_(f);
}

void PillSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    // A press already moves the knob to the pointer, so a click without motion commits that point
    // on release.
    dragTo(event->position().x());
}

void PillSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragValue_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragTo(event->position().x());
}

void PillSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragValue_)
        return;
    // The drag value is cleared before notifying, so the value event carries the owner's value;
    // commit then gets the release position.
    const double f = pillPosition(width(), event->position().x());
    dragValue_.reset();
    update();
    notifyValue();
    if (commit_)
        commit_(f);
}

void PillSlider::keyPressEvent(QKeyEvent* event)
{
    // A page is a fifth of the track in whole steps; Home and End reach the ends.
    const int page = int(std::max(1.0, std::round(0.2 / std::max(step_, 1e-9))));
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        stepBy(1);
        return;
    case Qt::Key_Left:
    case Qt::Key_Down:
        stepBy(-1);
        return;
    case Qt::Key_PageUp:
        stepBy(page);
        return;
    case Qt::Key_PageDown:
        stepBy(-page);
        return;
    case Qt::Key_Home:
        stepBy(-kEveryStep);
        return;
    case Qt::Key_End:
        stepBy(kEveryStep);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PillSlider::enterEvent(QEnterEvent* event)
{
    pointerHover_ = true;
    update();
    QWidget::enterEvent(event);
}

void PillSlider::leaveEvent(QEvent* event)
{
    pointerHover_ = false;
    update();
    QWidget::leaveEvent(event);
}

void PillSlider::changeEvent(QEvent* event)
{
    // A slider disabled mid-drag ends the drag without a commit.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && dragValue_) {
        dragValue_.reset();
        update();
    }
    QWidget::changeEvent(event);
}

void PillSlider::notifyValue()
{
    // No event is built or sent while no assistive technology is active.
    if (!QAccessible::isActive())
        return;
    QAccessibleValueChangeEvent event(this, shown());
    QAccessible::updateAccessibility(&event);
}

} // namespace vantile
