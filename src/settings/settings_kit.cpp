/*
 * Small helpers shared by the settings pages: colours derived from a palette, escaping of text for
 * tool tips and button titles, factories for labels and dividers, and a backdrop widget. Secondary
 * labels are marked with a dynamic property, so that applySecondary() can find and recolour them
 * after a palette change.
 */
#include "settings/settings_kit.h"

#include "settings/divider_line.h"
#include "ui/style.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>

namespace vantile::settings {

QColor accentColor(const QPalette& palette)
{
    return palette.color(QPalette::Highlight);
}

QColor materialColor(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    // Dark windows (lightness below 128) are lightened by a factor of 1.18 and light ones darkened
    // by a factor of 1.04, so the backdrop always moves slightly toward the middle.
    return window.lightness() < 128 ? window.lighter(118) : window.darker(104);
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return {};
    // Escaping first keeps tags literal; white-space:pre keeps the spaces and line breaks as given
    // instead of wrapping the text.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

QString plainTitle(const QString& text)
{
    QString title = text;
    // Doubling each ampersand shows it literally, so "A&B" becomes "A&&B".
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return title;
}

QWidget* divider(Qt::Orientation orientation, QWidget* parent)
{
    return new DividerLine(orientation, parent);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(ui::textFont(ui::TextStyle::Body));
    return label;
}

namespace {

void colourSecondary(QLabel* label, const QPalette& base)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, base));
    label->setPalette(palette);
    label->setProperty("vantileSecondary", true);
}

} // namespace

void setSecondary(QLabel* label)
{
    colourSecondary(label, label->parentWidget() ? label->parentWidget()->palette() : QGuiApplication::palette());
}

void applySecondary(QWidget* root)
{
    // From the root's palette: the labels' parents may not have taken the new one yet.
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->property("vantileSecondary").toBool())
            colourSecondary(label, root->palette());
}

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setFont(ui::textFont(ui::TextStyle::Caption));
    label->setWordWrap(true);
    setSecondary(label);
    return label;
}

Backdrop::Backdrop(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) { }

void Backdrop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kind_ == Material ? materialColor(palette()) : palette().color(QPalette::Window));
}

} // namespace vantile::settings
