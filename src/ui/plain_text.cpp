/*
 * Makes outside text literal: rich-looking tool tips are escaped inside a paragraph that keeps
 * whitespace, and each ampersand is doubled for mnemonic text.
 */
#include "ui/plain_text.h"

#include <QTextDocument>

namespace vantile::ui {

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString plainMnemonic(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

} // namespace vantile::ui
