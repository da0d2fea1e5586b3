/*
 * Builds the about page from top to bottom. The first row holds the application icon, the name in
 * bold and a secondary version line, and a divider follows it. Below that comes the maker row: a
 * logo tile when the resource image loads, a headline and a link label. The link does not open
 * anything on its own; each activation is passed to the caller's openURL function, so the caller
 * decides how addresses are opened. The header's accessors return the labels kept in members here,
 * and the logo accessor returns null when no logo was built.
 */
#include "settings/about_page.h"

#include "settings/option_box.h"
#include "settings/settings_kit.h"
#include "ui/style.h"
#include "ui/symbols.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vantile::settings {
namespace {

// The maker's logo drawn on its light rounded tile.
QPixmap logoTile(const QImage& logo, qreal dpr)
{
    // The tile is 40 points square, matching the fixed size the constructor gives the logo label.
    // With a 3-point padding, the logo must fit into 34 × 34.
    constexpr int kSide = 40;
    constexpr int kPadding = 3;
    constexpr qreal kRadius = 8;
    // The pixmap is allocated in device pixels and then tagged with the ratio, so at a ratio of 2
    // it holds 80 × 80 pixels but paints as 40 × 40 points.
    QPixmap tile(QSize(kSide, kSide) * dpr);
    tile.setDevicePixelRatio(dpr);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kSide, kSide), kRadius, kRadius);
    p.fillPath(shape, QColor::fromRgbF(0.98f, 0.97f, 0.93f));
    // The logo is scaled to the largest size that fits 34 × 34 without distortion; a 200 × 100
    // image becomes 34 × 17.
    const QSizeF fitted = QSizeF(logo.size()).scaled(QSizeF(kSide - 2 * kPadding, kSide - 2 * kPadding), Qt::KeepAspectRatio);
    // This centres the fitted image on the tile: a 34 × 17 logo starts at (3, 11.5).
    const QRectF target((kSide - fitted.width()) / 2, (kSide - fitted.height()) / 2, fitted.width(), fitted.height());
    p.drawImage(target, logo);
    return tile;
}

} // namespace

AboutPage::AboutPage(const QString& version, std::function<void(const QString&)> openURL, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = pageColumn(this);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(ui::Symbols::applicationIcon(QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    // The icon gets no accessible name and carries the same decorative property as the logo below.
    icon->setAccessibleName(QString());
    icon->setProperty("vantileDecorative", true);
    top->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* title = plainLabel(QStringLiteral("Vantile"), this);
    title->setFont(ui::systemFont(ui::textFont(ui::TextStyle::Title2).pixelSize(), QFont::Bold));
    names->addWidget(title);
    version_ = plainLabel(tr("Version ") + version + tr(" · Free display utility for Linux"), this);
    version_->setFont(ui::systemFont(11));
    setSecondary(version_);
    names->addWidget(version_);
    top->addLayout(names);
    top->addStretch(1);
    layout->addLayout(top);

    layout->addWidget(divider(Qt::Horizontal, this));

    auto* maker = new QHBoxLayout;
    maker->setSpacing(12);
    const QImage logo(QStringLiteral(":/vantile/Quintavo.png"));
    // If the resource cannot be read, no logo label is made and logo_ stays null.
    if (!logo.isNull()) {
        logo_ = new QLabel(this);
        logo_->setPixmap(logoTile(logo, devicePixelRatioF()));
        logo_->setFixedSize(40, 40);
        logo_->setProperty("vantileDecorative", true);
        maker->addWidget(logo_);
    }
    auto* makerText = new QVBoxLayout;
    makerText->setSpacing(3);
    QLabel* madeBy = plainLabel(tr("Made by Quintavo"), this);
    madeBy->setFont(ui::textFont(ui::TextStyle::Headline));
    makerText->addWidget(madeBy);
    link_ = new QLabel(this);
    link_->setTextFormat(Qt::RichText);
    link_->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(kMakerPage), QLatin1String(kMakerDomain)));
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening off, a click only emits linkActivated, which is handled just below.
    link_->setOpenExternalLinks(false);
    link_->setFont(ui::textFont(ui::TextStyle::Body));
    // The lambda takes ownership of openURL; when the function is empty, activating the link does
    // nothing.
    connect(link_, &QLabel::linkActivated, this, [openURL = std::move(openURL)](const QString& url) {
        if (openURL)
            openURL(url);
    });
    makerText->addWidget(link_);
    maker->addLayout(makerText);
    maker->addStretch(1);
    layout->addLayout(maker);
}

} // namespace vantile::settings
