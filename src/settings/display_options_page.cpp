/*
 * Builds the settings page for one display in five parts: brightness, display mode, custom
 * resolutions, mirroring and streaming, and a footer. The page keeps a copy of the display in
 * display_, which each refresh replaces, and reaches the state through a guarded pointer that
 * every handler checks first. Most handlers act on the display as the state lists it now through
 * listed(), falling back to the copy. refresh and refreshBrightness only toggle visibility and
 * update texts, changing a widget when its value differs.
 */
#include "settings/display_options_page.h"

#include "settings/pref_group.h"
#include "settings/settings_kit.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/symbol_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantile::settings {
namespace {

// Whole numbers as plain digits, never grouped, in every locale.
QString sizeText(int width, int height)
{
    return QString::number(width) + QStringLiteral(" × ") + QString::number(height);
}

// The value label starts empty and is handed back through the out parameter, so that refresh can
// fill it later.
QWidget* labelledRow(const QString& label, QLabel** value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(label, row));
    layout->addStretch(1);
    *value = plainLabel(QString(), row);
    setSecondary(*value);
    layout->addWidget(*value);
    return row;
}

void setText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

} // namespace

// For example, 0.456 gives "46%". The value is not clamped, so 1.2 reads "120%".
QString percentText(double value)
{
    // std::round rounds halves away from zero; a value that is no number reads as 0.
    const double percent = std::isfinite(value) ? std::round(value * 100) : 0.0;
    return QString::number(static_cast<long long>(percent)) + QLatin1Char('%');
}

DisplayOptionsPage::DisplayOptionsPage(OvraState& ovra, OvraOptions& options, const OvraDisplay& display, QWidget* parent)
    : QWidget(parent), ovra_(&ovra), options_(&options), display_(display)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(19);
    column->addWidget(buildBrightnessGroup());
    column->addWidget(buildModeGroup());
    column->addWidget(buildCustomGroup());
    column->addWidget(buildMirrorGroup());
    column->addLayout(buildFooter());
    // The builders leave every value empty, so this first refresh fills the rows and sets which of
    // them are visible.
    refresh(display);
}

PrefGroup* DisplayOptionsPage::buildBrightnessGroup()
{
    brightnessGroup_ = new PrefGroup(tr("Video Control Settings"), this);
    QWidget* box = brightnessGroup_->box();
    brightnessGroup_->content()->addWidget(buildReadingRow(box));
    brightnessGroup_->content()->addWidget(buildBrightnessRow(box));
    return brightnessGroup_;
}

QWidget* DisplayOptionsPage::buildReadingRow(QWidget* box)
{
    reading_ = new QWidget(box);
    auto* reading = new QHBoxLayout(reading_);
    reading->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(reading_);
    // A range of 0 to 0 turns the progress bar into a busy indicator with no fixed progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 8);
    reading->addWidget(spinner);
    QLabel* readingText = plainLabel(tr("Reading brightness…"), reading_);
    readingText->setFont(ui::textFont(ui::TextStyle::Caption));
    reading->addWidget(readingText);
    reading->addStretch(1);
    return reading_;
}

QWidget* DisplayOptionsPage::buildBrightnessRow(QWidget* box)
{
    brightnessRow_ = new QWidget(box);
    auto* rows = new QVBoxLayout(brightnessRow_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* top = new QHBoxLayout;
    auto* sun = new ui::SymbolView(QStringLiteral("sun.max"), brightnessRow_);
    sun->setSymbolSize(14);
    sun->setFixedSize(16, 16);
    top->addWidget(sun);
    top->addWidget(plainLabel(tr("Brightness"), brightnessRow_));
    top->addStretch(1);
    percent_ = plainLabel(QString(), brightnessRow_);
    percent_->setFont(ui::monospacedDigitFont(13));
    setSecondary(percent_);
    top->addWidget(percent_);
    rows->addLayout(top);
    slider_ = new QSlider(Qt::Horizontal, brightnessRow_);
    slider_->setRange(0, kSliderSteps);
    rows->addWidget(slider_);
    method_ = captionLabel(QString(), brightnessRow_);
    rows->addWidget(method_);
    // Every move is a non-final write; the end of a drag sends nothing further.
    connect(slider_, &QSlider::valueChanged, this, [this](int step) {
        // showingSample_ is set while refreshBrightness moves the slider itself, so a sample shown
        // from the state is not written back as a user change. The step divided by kSliderSteps
        // maps the slider onto 0 to 1.
        if (showingSample_ || !ovra_)
            return;
        ovra_->setBrightness(display_, double(step) / kSliderSteps, false);
    });
    return brightnessRow_;
}

PrefGroup* DisplayOptionsPage::buildModeGroup()
{
    modeGroup_ = new PrefGroup(tr("Display Mode"), this);
    QWidget* box = modeGroup_->box();
    resolutionRow_ = labelledRow(tr("Resolution"), &resolutionValue_, box);
    rateRow_ = labelledRow(tr("Refresh rate"), &rateValue_, box);
    backingRow_ = labelledRow(tr("Backing pixels"), &backingValue_, box);
    modeButtons_ = new QWidget(box);
    auto* buttons = new QHBoxLayout(modeButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    chooseMode_ = new QPushButton(tr("Choose Display Mode…"), modeButtons_);
    buttons->addWidget(chooseMode_);
    buttons->addStretch(1);
    favorite_ = new QPushButton(modeButtons_);
    buttons->addWidget(favorite_);
    for (QWidget* w : {resolutionRow_, rateRow_, backingRow_, modeButtons_})
        modeGroup_->content()->addWidget(w);
    connect(favorite_, &QPushButton::clicked, this, [this] {
        if (!ovra_)
            return;
        // The current mode as drawn: the display as listed at the last refresh.
        if (display_.current)
            ovra_->toggleFavorite(display_, *display_.current);
    });
    connect(chooseMode_, &QPushButton::clicked, this, [this] {
        // showModes is a callable member that may be empty; then the button does nothing.
        if (!ovra_ || !ovra_->showModes)
            return;
        // When the state no longer lists this display, no mode dialog opens.
        if (const auto d = listed())
            ovra_->showModes(*d);
    });
    return modeGroup_;
}

PrefGroup* DisplayOptionsPage::buildCustomGroup()
{
    customGroup_ = new PrefGroup(tr("Custom Resolutions and Scaling"), this);
    auto* hidpi = new QPushButton(tr("Create Mirrored HiDPI Screen…"), customGroup_->box());
    auto* override = new QPushButton(tr("Export Display Override…"), customGroup_->box());
    customGroup_->content()->addWidget(hidpi, 0, Qt::AlignLeft);
    customGroup_->content()->addWidget(override, 0, Qt::AlignLeft);
    customGroup_->content()->addWidget(
        captionLabel(tr("Use a virtual screen for immediate scaling, or export a per-model profile with custom resolutions."), customGroup_->box()));
    connect(hidpi, &QPushButton::clicked, this, [this] {
        if (!ovra_)
            return;
        // When the display is no longer listed, the template falls back to the page's copy. The
        // new-screen view opens only if that callback is set.
        ovra_->setVirtualTemplate(listed().value_or(display_));
        if (ovra_->showNewScreen)
            ovra_->showNewScreen();
    });
    connect(override, &QPushButton::clicked, this, [this] {
        if (!ovra_ || !ovra_->showOverride)
            return;
        ovra_->showOverride(listed().value_or(display_));
    });
    return customGroup_;
}

PrefGroup* DisplayOptionsPage::buildMirrorGroup()
{
    mirrorGroup_ = new PrefGroup(tr("Mirroring and Streaming"), this);
    mirrorButton_ = new QPushButton(tr("Mirror Display"), mirrorGroup_->box());
    mirrorButton_->setMaximumWidth(230);
    mirrorMenu_ = new QMenu(mirrorButton_);
    mirrorButton_->setMenu(mirrorMenu_);
    // Built when it opens, so a republish never touches an open menu.
    connect(mirrorMenu_, &QMenu::aboutToShow, this, &DisplayOptionsPage::fillMirrorMenu);
    mirrorGroup_->content()->addWidget(mirrorButton_, 0, Qt::AlignLeft);
    auto* streaming = new QHBoxLayout;
    pictureInPicture_ = new QPushButton(tr("Picture in Picture"), mirrorGroup_->box());
    stopStreaming_ = new QPushButton(tr("Stop Streaming"), mirrorGroup_->box());
    streaming->addWidget(pictureInPicture_);
    streaming->addWidget(stopStreaming_);
    streaming->addStretch(1);
    mirrorGroup_->content()->addLayout(streaming);
    connect(pictureInPicture_, &QPushButton::clicked, this, [this] {
        if (!ovra_)
            return;
        // Only for the display still listed under this page's identifier and key.
        if (const auto d = listed())
            ovra_->startStream(*d, std::nullopt);
    });
    connect(stopStreaming_, &QPushButton::clicked, this, [this] {
        // Stopping uses the page's copy directly, so it works even when the display is no longer
        // listed.
        if (ovra_)
            ovra_->stopStreams(display_);
    });
    return mirrorGroup_;
}

QHBoxLayout* DisplayOptionsPage::buildFooter()
{
    auto* footer = new QHBoxLayout;
    information_ = new QPushButton(tr("Display Information…"), this);
    openMenu_ = new QPushButton(tr("Open App Menu"), this);
    footer->addWidget(information_);
    footer->addStretch(1);
    footer->addWidget(openMenu_);
    connect(information_, &QPushButton::clicked, this, [this] {
        if (ovra_ && ovra_->showInfo)
            ovra_->showInfo(listed().value_or(display_));
    });
    connect(openMenu_, &QPushButton::clicked, this, [this] {
        if (!ovra_)
            return;
        // The expanded set is copied, this display's key is added and the set is stored back, so
        // the app menu opens with this display expanded.
        DisplayKeys expanded = ovra_->expanded();
        expanded.insert(display_.key);
        ovra_->setExpanded(std::move(expanded));
        if (ovra_->showMenu)
            ovra_->showMenu();
    });
    return footer;
}

std::optional<OvraDisplay> DisplayOptionsPage::listed() const
{
    if (!ovra_)
        return std::nullopt;
    // Returns nothing when the state object is gone; otherwise it returns whatever the state
    // reports as current for the copy.
    return ovra_->current(display_);
}

void DisplayOptionsPage::refresh(const OvraDisplay& display)
{
    // The copy is replaced first, because refreshBrightness and every button handler read
    // display_.
    display_ = display;
    refreshBrightness();
    const bool detailed = options_ && options_->detailed();
    const std::optional<OvraMode>& c = display.current;
    resolutionRow_->setVisible(c.has_value());
    rateRow_->setVisible(c.has_value());
    // The backing pixel row also needs the detailed option. Without a current mode, all mode rows
    // are hidden and keep their last texts.
    backingRow_->setVisible(c.has_value() && detailed);
    modeButtons_->setVisible(c.has_value());
    // A live virtual screen has no custom resolutions of its own.
    customGroup_->setVisible(!(ovra_ && ovra_->isVirtual(display.id)));
    // Shown while any stream of this display is open, in a window or full screen.
    stopStreaming_->setVisible(ovra_ && ovra_->streamingSources().count(display.id) > 0);
    if (c) {
        setText(resolutionValue_, sizeText(c->width, c->height));
        setText(rateValue_, c->rateLabel());
        setText(backingValue_, sizeText(c->pixelWidth, c->pixelHeight));
        const bool favorite = ovra_ && ovra_->isFavorite(display, *c);
        const QString title = favorite ? tr("Remove Favorite") : tr("Add Favorite");
        if (favorite_->text() != title)
            favorite_->setText(title);
        const QString symbol = favorite ? QStringLiteral("star.fill") : QStringLiteral("star");
        // favoriteSymbol_ remembers the icon name, so the icon is rebuilt only when the favourite
        // state flips.
        if (favoriteSymbol_ != symbol) {
            favoriteSymbol_ = symbol;
            favorite_->setIcon(ui::Symbols::icon(symbol));
        }
    }
}

void DisplayOptionsPage::refreshBrightness()
{
    if (!ovra_)
        return;
    const auto& samples = ovra_->samples();
    const auto it = samples.find(display_.id);
    const bool known = it != samples.end();
    // With no sample for this display yet, the busy row replaces the slider row.
    reading_->setVisible(!known);
    brightnessRow_->setVisible(known);
    if (!known)
        return;
    const double value = it->second.value;
    setText(percent_, percentText(value));
    setText(method_, it->second.method);
    // The method text is the only signal used here: the slider is disabled exactly when it reads
    // "Unavailable".
    slider_->setEnabled(it->second.method != QStringLiteral("Unavailable"));
    slider_->setAccessibleName(tr("Brightness for ") + display_.name);
    // A slider under the user's hand keeps where the hand put it.
    if (!slider_->isSliderDown()) {
        // The value is clamped to 0 to 1 before scaling and rounding, so 1.3 lands on the last
        // step; a value that is not a number shows step 0.
        const int step = std::isfinite(value) ? int(std::lround(std::clamp(value, 0.0, 1.0) * kSliderSteps)) : 0;
        if (slider_->value() != step) {
            // The flag makes the valueChanged handler ignore this programmatic move.
            showingSample_ = true;
            slider_->setValue(step);
            showingSample_ = false;
        }
    }
}

void DisplayOptionsPage::fillMirrorMenu()
{
    // The menu is emptied on every opening, and with no state it stays empty.
    mirrorMenu_->clear();
    if (!ovra_)
        return;
    QPointer<OvraState> ovra = ovra_;
    // The page's own display is resolved once, when the menu opens, and each action captures
    // copies, so a choice acts on the displays as they were listed at that moment.
    const OvraDisplay self = listed().value_or(display_);
    mirrorMenu_->addAction(tr("Extend Desktop"), this, [ovra, self] {
        if (ovra)
            ovra->mirror(self, std::nullopt);
    });
    for (const OvraDisplay& other : ovra_->displays()) {
        // The page's own display and displays that already mirror another are left out; every
        // other display is offered as the second argument to mirror.
        if (other.id == self.id || other.mirrorSource)
            continue;
        mirrorMenu_->addAction(plainTitle(other.name), this, [ovra, self, other] {
            if (ovra)
                ovra->mirror(self, other);
        });
    }
}

} // namespace vantile::settings
