/*
 * Paints a small round button: a circle in the quaternary label color, the symbol centered in the
 * primary color at 11 pixels, and a focus ring when one should show. A click runs the stored
 * action, and an empty action does nothing.
 */
#include "menu/footer_button.h"

#include "ui/focus_ring.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace vantile {

namespace {
// A symbol drawn at a font size fills about that many pixels.
constexpr int kFooterSymbolSize = 11;
} // namespace

FooterButton::FooterButton(QString title, QString symbol, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), action_(std::move(action))
{
    setToolTip(title);
    setAccessibleName(title);
    // The fixed size matches sizeHint; changing one without the other lets layouts and painting
    // disagree.
    setFixedSize(19, 19);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

QSize FooterButton::sizeHint() const
{
    return {19, 19};
}

void FooterButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::labelColor(ui::Label::Quaternary, palette()));
    p.drawEllipse(QRectF(rect()));
    const QPixmap pm = ui::Symbols::pixmap(symbol_, QSize(kFooterSymbolSize, kFooterSymbolSize),
                                           ui::labelColor(ui::Label::Primary, palette()), devicePixelRatioF());
    // Centered: (19 − 11) / 2 = 4, so the symbol is drawn at (4, 4).
    p.drawPixmap(QPointF((width() - kFooterSymbolSize) / 2.0, (height() - kFooterSymbolSize) / 2.0), pm);
    if (ui::showsFocusRing(*this))
        ui::drawFocusRing(p, QRectF(rect()), width() / 2.0, palette().color(QPalette::Highlight));
}

} // namespace vantile
