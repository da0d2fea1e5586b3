/*
 * Builds the Image Adjustments content once: three pill sliders and a reset button. On each render
 * while the section is open, it binds them to the display's gamma, warmth and contrast. Each
 * slider works on a 0 to 1 scale mapped onto its own stored range. Its commit sends all three
 * values to the state: its own changed value and the other two as captured at render.
 */
#include "menu/quick_image_section.h"

#include "menu/pill_slider.h"
#include "menu/quick_screen.h"
#include "state/ovra_state.h"
#include "ui/style.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace vantile {

QuickImageSection::QuickImageSection(OvraState& ovra, QuickBlock& block) : ovra_(ovra)
{
    block.addSectionRow(QuickRows::ImageRow, QuickSection::image, QStringLiteral("Image Adjustments"),
                        QStringLiteral("circle.lefthalf.filled"));
    auto* box = new QWidget(block.wrap());
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(12, 5, 12, 5);
    stack->setSpacing(7);
    auto slider = [&](const QString& title, const QString& symbol, const QString& right) {
        auto* s = new PillSlider(title, symbol, box);
        s->setRightText([right](double) { return right; });
        s->setStep(0.05);
        stack->addWidget(s);
        return s;
    };
    gamma_ = slider(QuickScreen::tr("Gamma"), QStringLiteral("circle.grid.cross"), QStringLiteral("Gamma"));
    // Gamma shows as v + 0.6, so the slider's 0 to 1 covers gamma 0.6 to 1.6.
    gamma_->setLeftText([](double v) { return QString::number(v + 0.6, 'f', 2); });
    warmth_ = slider(QuickScreen::tr("Warmth"), QStringLiteral("thermometer.medium"), QStringLiteral("Warmth"));
    contrast_ = slider(QuickScreen::tr("Software contrast"), QStringLiteral("circle.lefthalf.filled"),
                       QStringLiteral("Contrast"));
    // Contrast maps 0 to 1 onto 0.6 to 1.4; halfway shows 1.00.
    contrast_->setLeftText([](double v) { return QString::number(v * 0.8 + 0.6, 'f', 2); });
    reset_ = new QPushButton(QuickScreen::tr("Reset Image Adjustments"), box);
    reset_->setFont(ui::textFont(ui::TextStyle::Caption));
    reset_->setFocusPolicy(Qt::TabFocus);
    // The click runs a copy of resetAction_, which render sets; before the first render it does
    // nothing.
    QObject::connect(reset_, &QPushButton::clicked, box, [this] {
        const std::function<void()> act = resetAction_;
        if (act)
            act();
    });
    stack->addWidget(reset_, 0, Qt::AlignHCenter);
    block.addContent(QuickSection::image, box);
}

void QuickImageSection::render(const QuickFrame& frame)
{
    // While the section is closed, or the display has no image values, nothing is rebound.
    if (frame.open != QuickSection::image || !frame.row.image)
        return;
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    // Each slider changes its own value and passes the other two as they are shown now.
    const double g = frame.row.image->gamma, w = frame.row.image->warmth, c = frame.row.image->contrast;
    gamma_->setValue(g - 0.6);
    gamma_->setCommit([ovra, screen, w, c](double v) { ovra->setColors({v + 0.6, w, c}, screen); });
    warmth_->setValue(w);
    warmth_->setCommit([ovra, screen, g, c](double v) { ovra->setColors({g, v, c}, screen); });
    // A stored contrast of 1.0 becomes (1.0 - 0.6) / 0.8 = 0.5 on the slider.
    contrast_->setValue((c - 0.6) / 0.8);
    contrast_->setCommit([ovra, screen, g, w](double v) { ovra->setColors({g, w, v * 0.8 + 0.6}, screen); });
    resetAction_ = [ovra, screen] { ovra->setColors(OvraColorValues::neutral(), screen); };
}

} // namespace vantile
