#include "ui/view_style.h"

#include <QApplication>
#include <QStyleOptionButton>

#include <algorithm>

namespace vantile::ui {

PaddedButtonStyle::PaddedButtonStyle(const QString& key)
    : QProxyStyle(key.isEmpty() && QApplication::style() ? QApplication::style()->name() : key)
{
}

QSize PaddedButtonStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                          const QWidget* widget) const
{
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (type != CT_PushButton || !button || button->text.isEmpty())
        return s;
    // The text (and icon) as laid out, with the padding on either side.
    int content = button->fontMetrics.horizontalAdvance(button->text);
    if (!button->icon.isNull())
        content += button->iconSize.width() + 4;
    s.setWidth(std::max(s.width(), content + 2 * kTextPadding));
    return s;
}

void installViewStyle()
{
    // By name: the application deletes the style it replaces.
    QApplication::setStyle(new PaddedButtonStyle(QApplication::style()->name()));
}

} // namespace vantile::ui
