/*
 * Builds the Application, app-menu, keyboard and About pages, with local helpers for the column
 * layout, switch-style check boxes, label-value rows and the maker's logo tile. OptionBox ties
 * each switch to an option through a read closure and a write closure: a write happens only on the
 * user's click, while show() re-reads the option and sets the box without one. Pages build their
 * widgets once; refresh only re-shows values. "Open at login" instead emits loginTurned and gets
 * its state back through refresh.
 */
#include "settings/option_pages.h"

#include "settings/settings_kit.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbols.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile::settings {
namespace {

QVBoxLayout* column(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

QCheckBox* checkBox(const QString& title, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setFont(ui::textFont(ui::TextStyle::Body));
    // The boxes act on their click, which assistive technology's toggle must give too.
    ui::setAccessibleRole(box, ui::ButtonRole::Switch);
    return box;
}

// A fixed label and its value, the value at the trailing edge.
QWidget* labelledRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(label, row));
    layout->addStretch(1);
    QLabel* shown = plainLabel(value, row);
    setSecondary(shown);
    layout->addWidget(shown);
    return row;
}

// The maker's logo drawn on its light rounded tile.
QPixmap logoTile(const QImage& logo, qreal dpr)
{
    constexpr int kSide = 40;
    constexpr int kPadding = 3;
    constexpr qreal kRadius = 8;
    // The pixmap has 40 × dpr device pixels, e.g. 80 × 80 at a ratio of 2, and carries the ratio
    // so it paints at 40 logical pixels without blur.
    QPixmap tile(QSize(kSide, kSide) * dpr);
    tile.setDevicePixelRatio(dpr);
    // Cleared to transparent so the corners outside the rounded shape show what lies beneath.
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kSide, kSide), kRadius, kRadius);
    p.fillPath(shape, QColor::fromRgbF(0.98f, 0.97f, 0.93f));
    // The logo fits a 34 × 34 square, 40 less 3 on each side, keeping its aspect: a 200 × 100 logo
    // becomes 34 × 17.
    const QSizeF fitted = QSizeF(logo.size()).scaled(QSizeF(kSide - 2 * kPadding, kSide - 2 * kPadding), Qt::KeepAspectRatio);
    // Centered in the tile; for 34 × 17 the target starts at (3, 11.5).
    const QRectF target((kSide - fitted.width()) / 2, (kSide - fitted.height()) / 2, fitted.width(), fitted.height());
    p.drawImage(target, logo);
    return tile;
}

} // namespace

// The write closure lives only in the connection, which lasts as long as the box, so the object
// keeps just read_; show() runs at once so the box opens on the current value.
OptionBox::OptionBox(QCheckBox* box, std::function<bool()> read, std::function<void(bool)> write)
    : box_(box), read_(std::move(read))
{
    // Only the user's click writes; a shown value is set without one.
    QObject::connect(box_, &QCheckBox::clicked, box_, [write = std::move(write)](bool on) { write(on); });
    show();
}

void OptionBox::show() const
{
    const bool on = read_();
    // The box is touched only when it differs, so a matching value makes no setChecked call.
    if (box_->isChecked() != on)
        box_->setChecked(on);
}

// Both closures capture options by reference, so the options object must outlive the page.
ApplicationPage::ApplicationPage(OvraOptions& options, QWidget* parent)
    : QWidget(parent)
    , dock_(checkBox(tr("Show Dock icon while Settings is open"), this), [&options] { return options.dockForSettings(); },
            [&options](bool on) { options.setDockForSettings(on); })
{
    QVBoxLayout* layout = column(this);
    layout->addWidget(dock_.box(), 0, Qt::AlignLeft);
    layout->addWidget(divider(Qt::Horizontal, this));
    // Open at login is a plain check box: its value comes from outside the options, so a click
    // only emits loginTurned and refresh corrects the box.
    login_ = checkBox(tr("Open at login"), this);
    layout->addWidget(login_, 0, Qt::AlignLeft);
    connect(login_, &QCheckBox::clicked, this, &ApplicationPage::loginTurned);
    layout->addWidget(captionLabel(tr("Move the app to Applications to use Open at login."), this));
}

// The login state is passed in rather than read, and applied only when it differs from the box.
void ApplicationPage::refresh(bool login)
{
    dock_.show();
    if (login_->isChecked() != login)
        login_->setChecked(login);
}

MenuPage::MenuPage(OvraState& ovra, OvraOptions& options, QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = column(this);
    struct Option {
        const char* title;
        bool (OvraOptions::*read)() const;
        void (OvraOptions::*write)(bool);
    };
    const Option table[] = {
        {QT_TR_NOOP("Brightness slider"), &OvraOptions::brightness, &OvraOptions::setBrightness},
        {QT_TR_NOOP("Resolution slider"), &OvraOptions::resolution, &OvraOptions::setResolution},
        {QT_TR_NOOP("Show DDC controls on external displays"), &OvraOptions::hardware, &OvraOptions::setHardware},
        {QT_TR_NOOP("Keep menu open when clicking outside it"), &OvraOptions::pinMenu, &OvraOptions::setPinMenu},
    };
    for (const Option& o : table) {
        // Dividers go only between switches; the first has none.
        if (!boxes_.empty())
            layout->addWidget(divider(Qt::Horizontal, this));
        // Copied so each closure keeps its own pointer, independent of the local table.
        const auto read = o.read;
        const auto write = o.write;
        boxes_.emplace_back(checkBox(tr(o.title), this), [&options, read] { return (options.*read)(); },
                            [&options, write](bool on) { (options.*write)(on); });
        layout->addWidget(boxes_.back().box(), 0, Qt::AlignLeft);
    }
    openMenu_ = new QPushButton(tr("Open App Menu"), this);
    // A guarded pointer, so a click after the state is destroyed does nothing.
    QPointer<OvraState> state(&ovra);
    connect(openMenu_, &QPushButton::clicked, this, [state] {
        if (state && state->showMenu)
            state->showMenu();
    });
    layout->addWidget(openMenu_, 0, Qt::AlignLeft);
}

void MenuPage::refresh()
{
    for (const OptionBox& box : boxes_)
        box.show();
}

KeyboardPage::KeyboardPage(OvraOptions& options, QWidget* parent)
    : QWidget(parent)
    , shortcuts_(checkBox(tr("Enable global shortcuts"), this), [&options] { return options.shortcuts(); },
                 [&options](bool on) { options.setShortcuts(on); })
{
    QVBoxLayout* layout = column(this);
    layout->addWidget(shortcuts_.box(), 0, Qt::AlignLeft);
    layout->addWidget(divider(Qt::Horizontal, this));
    // The combinations are fixed text, not read from the options, so they read the same whether
    // the switch is on or off.
    layout->addWidget(labelledRow(tr("Open app menu"), QStringLiteral("⌃⌥⌘ D"), this));
    layout->addWidget(labelledRow(tr("Increase brightness"), QStringLiteral("⌃⌥⌘ ↑"), this));
    layout->addWidget(labelledRow(tr("Decrease brightness"), QStringLiteral("⌃⌥⌘ ↓"), this));
    layout->addWidget(captionLabel(tr("Brightness shortcuts adjust the display under the pointer in 5% steps."), this));
}

void KeyboardPage::refresh()
{
    shortcuts_.show();
}

// openURL may be empty, in which case link activation does nothing.
AboutPage::AboutPage(const QString& version, std::function<void(const QString&)> openURL, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = column(this);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* icon = new QLabel(this);
    icon->setPixmap(ui::Symbols::applicationIcon(QSize(56, 56), devicePixelRatioF()));
    icon->setFixedSize(56, 56);
    icon->setAccessibleName(QString());
    icon->setProperty("vantileDecorative", true);
    top->addWidget(icon);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    QLabel* title = plainLabel(QStringLiteral("Vantile"), this);
    // The title takes Title2's pixel size but is always bold.
    title->setFont(ui::systemFont(ui::textFont(ui::TextStyle::Title2).pixelSize(), QFont::Bold));
    names->addWidget(title);
    version_ = plainLabel(tr("Version ") + version + tr(" · Free macOS display utility"), this);
    version_->setFont(ui::systemFont(11));
    setSecondary(version_);
    names->addWidget(version_);
    top->addLayout(names);
    top->addStretch(1);
    layout->addLayout(top);

    layout->addWidget(divider(Qt::Horizontal, this));

    auto* maker = new QHBoxLayout;
    maker->setSpacing(12);
    // When the resource is missing, logo_ stays null and the maker row shows text only.
    const QImage logo(QStringLiteral(":/vantile/Quintavo.png"));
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
    // The link shows the domain as its text and carries the page address as its target.
    link_->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(QLatin1String(kMakerPage), QLatin1String(kMakerDomain)));
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // External opening is off so every activation goes through openURL rather than the desktop's
    // default handler.
    link_->setOpenExternalLinks(false);
    link_->setFont(ui::textFont(ui::TextStyle::Body));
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
