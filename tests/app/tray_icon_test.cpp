// The tray icon reads on a light tray bar and on a dark one, whatever the application's palette.
#include "app/desktop/tray_icon_image.h"
#include "ui/symbols.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace vantile {
namespace {

double luminance(QRgb c)
{
    return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255.0;
}

QImage onBar(const QImage& icon, const QColor& bar)
{
    QImage out(icon.size(), QImage::Format_RGB32);
    out.fill(bar);
    QPainter p(&out);
    p.drawImage(0, 0, icon);
    return out;
}

// Pixels that stand apart from the bar by at least half the range of lightness.
int legiblePixels(const QImage& shown, const QColor& bar)
{
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            count += std::abs(luminance(shown.pixel(x, y)) - luminance(bar.rgb())) >= 0.5;
    return count;
}

TEST(TrayIcon, ReadsOnLightAndDarkTraysUnderEitherPalette)
{
    const QString path = ui::Symbols::imagePath(QStringLiteral("VantileStatusTemplate"));
    ASSERT_FALSE(path.isEmpty());
    constexpr int kSide = 22;
    // How much of the square the drawing itself covers; the plain drawing in a dark colour on a
    // light bar stands out in about two thirds of it (its thin strokes are partly covered pixels).
    int drawn = 0;
    const QImage plain = TrayIconImage::render(path, kSide, Qt::black, false);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            drawn += qAlpha(plain.pixel(x, y)) >= 128;
    ASSERT_GT(drawn, 40);

    const QColor bars[] = {QColor(0xf6, 0xf5, 0xf4), QColor(0x24, 0x24, 0x24)};
    const QColor texts[] = {QColor(0x24, 0x24, 0x24), QColor(0xff, 0xff, 0xff)}; // light and dark palettes
    const int scale = 4;
    QImage sheet(2 * kSide * scale, 2 * kSide * scale, QImage::Format_RGB32);
    QPainter sheetPainter(&sheet);
    for (int b = 0; b < 2; ++b)
        for (int t = 0; t < 2; ++t) {
            const QImage shown = onBar(TrayIconImage::render(path, kSide, texts[t]), bars[b]);
            EXPECT_GE(legiblePixels(shown, bars[b]), drawn / 2)
                << "text " << texts[t].name().toStdString() << " on bar " << bars[b].name().toStdString();
            sheetPainter.drawImage(QRect(t * kSide * scale, b * kSide * scale, kSide * scale, kSide * scale), shown);
        }
    sheetPainter.end();
    QDir().mkpath(VANTILE_ARTEFACTS);
    EXPECT_TRUE(sheet.save(QStringLiteral(VANTILE_ARTEFACTS "/tray-icon-on-light-and-dark-bars.png")));

    // Every size a tray asks for is drawn.
    const QIcon icon = TrayIconImage::icon(path, Qt::white);
    for (int side : {16, 22, 24, 32})
        EXPECT_EQ(icon.pixmap(QSize(side, side)).size(), QSize(side, side)) << side;
}

} // namespace
} // namespace vantile
