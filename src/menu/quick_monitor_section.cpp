/*
 * Builds the DDC Control and DDC Input Source sections once and updates them from each frame. The
 * constructor registers both header rows and their contents with the shared QuickBlock. The DDC
 * block holds a spinner, a note and one pill slider per listed adjustment. The input block holds a
 * spinner, a caption naming the current input, an indented item list and a note. render works only
 * while one of the two sections is open. It picks which of spinner, note or controls to show from
 * what the frame's row reports, and it rebinds every callback to that frame's screen. Picking an
 * input opens a confirmation alert on the view. The chosen input waits in selectedInput_ until the
 * alert accepts or closes.
 */
#include "menu/quick_monitor_section.h"
#include "menu/item_row.h"

#include "menu/item_list.h"
#include "menu/menu_rows.h"
#include "menu/pill_slider.h"
#include "menu/quick_screen.h"
#include "menu/spinner.h"
#include "state/ovra_state.h"
#include "ui/style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantile {

QuickMonitorSection::QuickMonitorSection(QuickScreen& view, OvraState& ovra, QuickBlock& block)
    : view_(view), ovra_(ovra), block_(block)
{
    // The palette is copied from the view so every caption's secondary colour follows it; the
    // lambda below borrows it only while the constructor runs.
    const QPalette palette = view.palette();
    // Makes a wrapping plain-text caption with the same margin on all four sides, drawn in the
    // secondary label colour.
    auto caption = [&palette](const QString& text, QWidget* parent, int margin) {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setFont(ui::textFont(ui::TextStyle::Caption));
        label->setContentsMargins(margin, margin, margin, margin);
        label->setWordWrap(true);
        // Only WindowText is changed, on a copy of the label's own palette, so the label's other
        // roles stay as they were.
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette));
        label->setPalette(secondary);
        return label;
    };

    block_.addSectionRow(QuickRows::DdcRow, QuickSection::ddc, QStringLiteral("DDC Control"),
                         QStringLiteral("slider.horizontal.3"));
    auto* ddc = new QWidget(block_.wrap());
    auto* ddcColumn = new QVBoxLayout(ddc);
    ddcColumn->setContentsMargins(0, 0, 0, 0);
    ddcColumn->setSpacing(0);
    // Shown only while the frame carries no extras at all; see render.
    extrasSpinner_ = new Spinner(ddc);
    ddcColumn->addWidget(extrasSpinner_, 0, Qt::AlignHCenter);
    ddcColumn->setAlignment(extrasSpinner_, Qt::AlignHCenter);
    extrasSpinner_->setContentsMargins(4, 4, 4, 4);
    // Shown only when extras were reported but the map is empty.
    extrasNote_ = caption(QStringLiteral("No additional hardware controls reported."), ddc, 5);
    ddcColumn->addWidget(extrasNote_);
    // One entry per slider: the adjustment it drives, a title translated in QuickScreen's context,
    // its symbol, and a fixed word for its right side.
    const struct {
        MonitorAdjustment adjustment;
        const char* title;
        const char* symbol;
        const char* right;
    } controls[] = {
        {MonitorAdjustment::contrast, "Contrast", "circle.lefthalf.filled", "Contrast"},
        {MonitorAdjustment::volume, "Speaker volume", "speaker.wave.2", "Volume"},
    };
    for (const auto& control : controls) {
        // Each slider gets its own padded holder; render hides that holder, not the slider, so the
        // padding goes with it.
        auto* margin = new QWidget(ddc);
        auto* inner = new QVBoxLayout(margin);
        inner->setContentsMargins(12, 4, 12, 4);
        auto* slider = new PillSlider(QuickScreen::tr(control.title), QString::fromLatin1(control.symbol), margin);
        const QString right = QString::fromLatin1(control.right);
        // The right text ignores the value and always shows the entry's fixed word.
        slider->setRightText([right](double) { return right; });
        slider->setStep(0.05);
        inner->addWidget(slider);
        ddcColumn->addWidget(margin);
        // render walks this map and extraSlider looks things up in it, so only contrast and volume
        // ever have sliders.
        extraSliders_[control.adjustment] = slider;
    }
    block_.addContent(QuickSection::ddc, ddc);

    block_.addSectionRow(QuickRows::InputRow, QuickSection::input, QStringLiteral("DDC Input Source"),
                         QStringLiteral("rectangle.connected.to.line.below"));
    auto* input = new QWidget(block_.wrap());
    auto* inputColumn = new QVBoxLayout(input);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(0);
    inputsSpinner_ = new Spinner(input);
    inputColumn->addWidget(inputsSpinner_, 0, Qt::AlignHCenter);
    // The caption heads the choices: it is indented with them and starts where their marks do.
    constexpr int choiceIndent = 20;
    // Its text stays empty until render fills it from the frame's inputs.
    currentInput_ = caption(QString(), input, 0);
    currentInput_->setContentsMargins(choiceIndent + ItemRow::kLeading, 0, 0, 0);
    inputColumn->addWidget(currentInput_);
    // render hides the list through list->parentWidget(), which is this indent holder, so the
    // indent disappears along with the list.
    auto* indent = new QWidget(input);
    auto* indentColumn = new QVBoxLayout(indent);
    indentColumn->setContentsMargins(choiceIndent, 0, 0, 0);
    auto* list = new ItemList(indent);
    indentColumn->addWidget(list);
    inputColumn->addWidget(indent);
    // Shown once reading has ended and still no inputs are known.
    inputsNote_ = caption(QStringLiteral("This monitor did not report selectable inputs."), input, 5);
    inputColumn->addWidget(inputsNote_);
    block_.addContent(QuickSection::input, input);
    // Registers the list so render can fetch it again through block_.items.
    block_.setItems(QuickSection::input, list);
}

QuickMonitorSection::~QuickMonitorSection()
{
    // The alert belongs to the view and may close after this section has gone.
    if (inputAlert_)
        QObject::disconnect(inputAlert_, &QDialog::finished, nullptr, nullptr);
}

// Returns nullptr for any adjustment without a slider.
PillSlider* QuickMonitorSection::extraSlider(MonitorAdjustment adjustment) const
{
    auto it = extraSliders_.find(adjustment);
    return it == extraSliders_.end() ? nullptr : it->second;
}

void QuickMonitorSection::render(const QuickFrame& frame)
{
    // Nothing is touched while neither section is open; the widgets keep whatever the last render
    // left.
    if (frame.open != QuickSection::ddc && frame.open != QuickSection::input)
        return;
    // The screen is captured by copy below, so each commit targets the display as it was in this
    // frame.
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;

    // Three cases: no map shows only the spinner; an empty map shows only the note; a map with
    // entries shows the sliders for the adjustments it contains and hides the rest.
    const std::optional<std::map<MonitorAdjustment, double>>& extras = frame.row.extras;
    extrasSpinner_->setVisible(!extras);
    extrasNote_->setVisible(extras && extras->empty());
    for (const auto& [adjustment, slider] : extraSliders_) {
        const bool has = extras && extras->count(adjustment) > 0;
        slider->parentWidget()->setVisible(has);
        if (!has)
            continue;
        slider->setValue(extras->at(adjustment));
        const MonitorAdjustment which = adjustment;
        // The commit is replaced on every render so that it always follows the latest frame's
        // screen.
        slider->setCommit([ovra, screen, which](double v) { ovra->setExtra(screen, which, v); });
    }

    // Reading wins: while reading, only the spinner shows, even if earlier inputs are still
    // present. Once reading stops, known inputs show the caption and list, and none show the note.
    const bool reading = frame.row.readingInputs;
    const std::optional<MonitorInputs>& inputs = frame.row.inputs;
    const bool listed = !reading && inputs;
    inputsSpinner_->setVisible(reading);
    currentInput_->setVisible(listed);
    ItemList* list = block_.items(QuickSection::input);
    list->parentWidget()->setVisible(listed);
    inputsNote_->setVisible(!reading && !listed);
    // When nothing is listed the specs stay empty, so sync empties the list.
    std::vector<ItemSpec> specs;
    if (listed) {
        currentInput_->setText(inputs->currentTitle());
        const std::uint16_t current = inputs->current;
        QPointer<QuickScreen> owner(&view_);
        for (std::uint16_t c : inputs->choices)
            specs.push_back({QString::number(c), MonitorInputs::title(c), c == current, QString(), [owner, this, c, current] {
                                 // The input already on needs no switch.
                                 if (owner && c != current)
                                     pickInput(c);
                             }});
    }
    list->sync(specs);
}

void QuickMonitorSection::pickInput(std::uint16_t input)
{
    // While an alert is still open, further picks are ignored; the QPointer becomes null once the
    // alert is destroyed.
    if (inputAlert_)
        return;
    selectedInput_ = input;
    const QString title = selectedInput_ ? MonitorInputs::title(*selectedInput_) : QuickScreen::tr("this input");
    // The section lives as long as its view.
    QPointer<QuickScreen> owner(&view_);
    // The accept callback reads selectedInput_ when it runs, and the close callback clears it, so
    // a later pick starts fresh.
    inputAlert_ = ui::Alert::ask(
        &view_, QuickScreen::tr("Switch monitor input?"),
        QuickScreen::tr("Switching to %1 may disconnect this computer. Use the monitor’s own controls to switch back.").arg(title),
        QuickScreen::tr("Switch Input"),
        [owner, this] {
            // The screen is read from the view when the user accepts, not when the input was
            // picked.
            if (owner && selectedInput_)
                ovra_.setInput(*selectedInput_, view_.screen());
        },
        [owner, this] {
            // Whatever closed the alert, the pick is over.
            if (owner)
                selectedInput_.reset();
        });
}

} // namespace vantile
