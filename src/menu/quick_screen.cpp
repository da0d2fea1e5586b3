/*
 * Drives one display's panel in the menu. The constructor builds a header with the name, marks and
 * disconnect switch, a block holding the brightness and resolution sliders, and a hidden expanded
 * block whose section classes share one QuickBlock. render copies the display, fetches the state's
 * row for it and lists the other displays, then refreshes the header and sliders and, only while
 * expanded, the sections. Pressing a section row toggles section_, may start a read, and renders
 * the block again. The free functions map a resolution slider's position to an entry of a mode
 * list and format its labels.
 */
#include "menu/quick_screen.h"

#include "menu/item_list.h"
#include "menu/menu_rows.h"
#include "menu/mini_switch.h"
#include "menu/pill_slider.h"
#include "menu/quick_display_actions.h"
#include "menu/quick_image_section.h"
#include "menu/quick_mirror_section.h"
#include "menu/quick_mode_section.h"
#include "menu/quick_monitor_section.h"
#include "menu/quick_placement_section.h"
#include "menu/quick_rotation_section.h"
#include "menu/quick_stream_section.h"
#include "menu/spinner.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/alert.h"
#include "ui/button_accessibility.h"
#include "ui/clickable_row.h"
#include "ui/plain_text.h"
#include "ui/rounded_fill.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantile {

namespace {

constexpr int kHeaderHeight = 32;
constexpr int kChevronHeight = 18;

// Drops displays that mirror another, leaving the ones the placement section can offer as targets.
std::vector<OvraDisplay> nonMirroring(const std::vector<OvraDisplay>& displays)
{
    std::vector<OvraDisplay> kept;
    for (const OvraDisplay& d : displays)
        if (!d.mirrorSource)
            kept.push_back(d);
    return kept;
}

} // namespace

QString modeSizeText(const OvraMode& mode)
{
    return QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height);
}

// Delegates to sameMode with the kSameRoundedRate tolerance; resolutionPosition falls back to it
// when the ids differ.
bool modesMatch(const OvraMode& a, const OvraMode& b)
{
    return sameMode(a, b, kSameRoundedRate);
}

// Returns the first entry whose id or rounded-rate match equals the current mode, and 0 when none
// does, which is also the answer for a match at the front.
int resolutionPosition(const std::vector<OvraMode>& list, const OvraMode& current)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == current.id || modesMatch(list[i], current))
            return int(i);
    return 0;
}

// Positions run from 0 to 1 in count − 1 steps, at least 1 so that a list of one or none never
// divides by zero: 5 modes give 4, while 1 or 0 modes give 1.
int resolutionScale(std::size_t count)
{
    return int(std::max<std::size_t>(count, 2) - 1);
}

std::size_t resolutionPick(double position, std::size_t count)
{
    // An empty list has no index; the callers check for emptiness before indexing with the result.
    if (count == 0)
        return 0;
    const double v = pillClamp(position);
    // With 5 modes, a position of 0.6 becomes 0.6 × 4 = 2.4, which rounds to index 2; with one
    // mode, a position of 1 rounds to 1 and is held to index 0 below.
    const auto nearest = static_cast<std::size_t>(std::round(v * resolutionScale(count)));
    return std::min(count - 1, nearest);
}

QString resolutionLeftText(const std::vector<OvraMode>& list, std::optional<int> defaultWidth, double position)
{
    if (list.empty())
        return QStringLiteral("–");
    const OvraMode& m = list[resolutionPick(position, list.size())];
    // Without a default logical width only HiDPI or 1× shows. With one, the text is the percent it
    // is of the picked width: 1440 over 1920 gives 75%, and a zero width is raised to 1 before
    // dividing.
    if (!defaultWidth)
        return m.isHiDPI() ? QStringLiteral("HiDPI") : QStringLiteral("1×");
    const double percent = double(*defaultWidth) * 100 / double(std::max(m.width, 1));
    return QString::number(static_cast<long long>(std::round(percent))) + QLatin1Char('%');
}

// Shows the picked size, or the current mode's size when there is no list to pick from.
QString resolutionRightText(const std::vector<OvraMode>& list, const OvraMode& current, double position)
{
    if (list.empty())
        return modeSizeText(current);
    return modeSizeText(list[resolutionPick(position, list.size())]);
}

// NaN or infinity reads as 0, and 89.6 rounds to 90, so an angle that is slightly off still marks
// its item.
int wholeDegrees(double degrees)
{
    return std::isfinite(degrees) ? int(std::lround(degrees)) : 0;
}

// Gives none without a current mode, or when no listed mode has the same size, the opposite HiDPI
// kind and a rate within kSameShownRate.
std::optional<OvraMode> hidpiCounterpart(const OvraDisplay& screen)
{
    if (!screen.current)
        return std::nullopt;
    const OvraMode& cur = *screen.current;
    for (const OvraMode& m : screen.modes)
        if (m.width == cur.width && m.height == cur.height && m.isHiDPI() != cur.isHiDPI()
            && platform::sameRate(m.hz, cur.hz, kSameShownRate))
            return m;
    return std::nullopt;
}

QuickScreen::~QuickScreen() = default;

QuickScreen::QuickScreen(OvraState& ovra, OvraOptions& options, QWidget* parent)
    : QWidget(parent), ovra_(ovra), options_(options)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The build calls run in the order the areas stack in the column; the chevron is added last,
    // under them.
    buildHeader(column);
    buildSliders(column);
    buildExpanded(column);

    chevron_ = new ui::ClickableRow(this);
    chevron_->setFixedHeight(kChevronHeight);
    chevron_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* chevronRow = new QHBoxLayout(chevron_);
    chevronRow->setContentsMargins(0, 0, 0, 0);
    chevronSymbol_ = new ui::SymbolView(QStringLiteral("chevron.compact.down"), chevron_);
    chevronSymbol_->setSymbolSize(16);
    chevronSymbol_->setFixedSize(30, kChevronHeight);
    chevronSymbol_->setTint(ui::labelColor(ui::Label::Secondary, palette()));
    chevronRow->addWidget(chevronSymbol_, 0, Qt::AlignCenter);
    column->addWidget(chevron_);

    // The header and the chevron both open and close the block, as the state keeps it.
    ui::setAccessibleRole(headerButton_, ui::ButtonRole::Disclosure);
    ui::setAccessibleRole(chevron_, ui::ButtonRole::Disclosure);
    // Both controls only ask the state to flip; the expanded look changes on the next render, from
    // row_.expanded.
    auto toggle = [this] { ovra_.toggleExpanded(screen_); };
    connect(headerButton_, &QAbstractButton::clicked, this, toggle);
    connect(chevron_, &QAbstractButton::clicked, this, toggle);
}

void QuickScreen::buildHeader(QVBoxLayout* column)
{
    auto* header = new ui::RoundedFill(this, ui::labelOpacity(ui::Label::Quaternary) * 0.85);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);

    headerButton_ = new ui::ClickableRow(header);
    // The name is cut to the room beside the switch; it never widens the panel.
    headerButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* label = new QHBoxLayout(headerButton_);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(7);
    kindIcon_ = new ui::SymbolView(QStringLiteral("display"), headerButton_);
    kindIcon_->setSymbolSize(14);
    kindIcon_->setFixedSize(17, kHeaderHeight);
    label->addWidget(kindIcon_);
    name_ = new ui::OneLineLabel(QString(), headerButton_);
    name_->setFont(ui::systemFont(13, QFont::Medium));
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->addWidget(name_, 0, Qt::AlignVCenter);
    mainMark_ = new ui::SymbolView(QStringLiteral("m.circle.fill"), headerButton_);
    mainMark_->setSymbolSize(10);
    mainMark_->setFixedSize(10, 10);
    mainMark_->setTint(ui::labelColor(ui::Label::Secondary, palette()));
    mainMark_->setToolTip(tr("Main display"));
    label->addWidget(mainMark_, 0, Qt::AlignVCenter);
    mirrorMark_ = new ui::SymbolView(QStringLiteral("rectangle.on.rectangle"), headerButton_);
    mirrorMark_->setSymbolSize(10);
    mirrorMark_->setFixedSize(10, 10);
    label->addWidget(mirrorMark_, 0, Qt::AlignVCenter);
    label->addStretch(1);
    row->addWidget(headerButton_, 1);
    // The marks keep their tool tips although the row takes the clicks.
    mainMark_->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    // The switch always reads on; turning it off only asks.
    disconnect_ = new MiniSwitch(header);
    disconnect_->setChecked(true);
    // Named after what turning it off does: read as not checked while the display is connected.
    ui::setAccessibleRole(disconnect_, ui::ButtonRole::OffSwitch);
    // A switch turned off is set back on with its signals blocked, so this handler does not run
    // again for that change, and only then is the alert asked for. Turning it on does nothing.
    connect(disconnect_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            return;
        {
            const QSignalBlocker quiet(disconnect_);
            disconnect_->setChecked(true);
        }
        askDisconnect();
    });
    row->addWidget(disconnect_, 0, Qt::AlignVCenter);
    column->addWidget(header);
}

bool QuickScreen::isVirtual() const
{
    return ovra_.isVirtual(screen_.id);
}

void QuickScreen::askDisconnect()
{
    // Only one alert shows at a time; the QPointer is cleared when the alert is destroyed, which
    // lets a later press ask again.
    if (disconnectAlert_)
        return;
    const bool virtualScreen = isVirtual();
    // The reply may come after this widget is gone, and the guard turns it into nothing then.
    QPointer<QuickScreen> self(this);
    disconnectAlert_ = ui::Alert::ask(
        this, virtualScreen ? tr("Disconnect %1?").arg(screen_.name) : tr("Disconnect %1 from the desktop?").arg(screen_.name),
        virtualScreen ? tr("You can reconnect this screen from Tools.")
                      : tr("You can reconnect it from the menu. Physical connections are restored when Vantile quits."),
        tr("Disconnect"), [self] {
            if (!self)
                return;
            // Which kind the display is, and the display itself, as they are when pressed.
            if (self->isVirtual())
                self->ovra_.removeVirtual(self->screen_);
            else
                self->ovra_.disconnect(self->screen_);
        });
}

void QuickScreen::buildSliders(QVBoxLayout* column)
{
    sliderBlock_ = new QWidget(this);
    auto* stack = new QVBoxLayout(sliderBlock_);
    stack->setContentsMargins(11, 10, 11, 4);
    stack->setSpacing(10);
    brightness_ = new PillSlider(QString(), QStringLiteral("sun.max"), sliderBlock_);
    // Brightness moves in steps of 0.05; the resolution step set here is replaced on each render
    // by 1 / scale.
    brightness_->setStep(0.05);
    stack->addWidget(brightness_);
    resolution_ = new PillSlider(QString(), QStringLiteral("macwindow"), sliderBlock_);
    resolution_->setStep(1);
    stack->addWidget(resolution_);
    column->addWidget(sliderBlock_);
}

void QuickScreen::buildExpanded(QVBoxLayout* column)
{
    expandedWrap_ = new QWidget(this);
    auto* rows = new QVBoxLayout(expandedWrap_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(0);

    // Every section registers its rows and content with this one block in construction order,
    // which fixes their order on screen; the block sends row presses to pressSection.
    block_ = std::make_unique<QuickBlock>(expandedWrap_, rows, [this](QuickSection section) { pressSection(section); });
    modes_ = std::make_unique<QuickModeSection>(ovra_, *block_);
    mirror_ = std::make_unique<QuickMirrorSection>(ovra_, *block_);
    stream_ = std::make_unique<QuickStreamSection>(ovra_, *block_, palette());
    placement_ = std::make_unique<QuickPlacementSection>(ovra_, *block_);
    rotation_ = std::make_unique<QuickRotationSection>(ovra_, *block_);
    image_ = std::make_unique<QuickImageSection>(ovra_, *block_);
    monitor_ = std::make_unique<QuickMonitorSection>(*this, ovra_, *block_);
    actions_ = std::make_unique<QuickDisplayActions>(ovra_, *block_);
    // Only the rows that open a section are marked as disclosure buttons.
    for (const auto& [section, number] : block_->sectionRows())
        ui::setAccessibleRole(block_->row(number), ui::ButtonRole::Disclosure);

    column->addWidget(expandedWrap_);
    // The expanded block starts hidden; render shows it when the state marks the display expanded.
    expandedWrap_->setVisible(false);
}

MenuAction* QuickScreen::row(Row number) const
{
    return block_->row(number);
}

QWidget* QuickScreen::content(QuickSection section) const
{
    return block_->content(section);
}

ItemList* QuickScreen::items(QuickSection section) const
{
    return block_->items(section);
}

std::vector<QToolButton*> QuickScreen::placementButtons() const
{
    return placement_->buttons();
}

PillSlider* QuickScreen::gammaSlider() const { return image_->gamma(); }
PillSlider* QuickScreen::warmthSlider() const { return image_->warmth(); }
PillSlider* QuickScreen::contrastSlider() const { return image_->contrast(); }
QPushButton* QuickScreen::resetImageButton() const { return image_->reset(); }
QLabel* QuickScreen::streamNote() const { return stream_->note(); }
Spinner* QuickScreen::extrasSpinner() const { return monitor_->extrasSpinner(); }
QLabel* QuickScreen::extrasNote() const { return monitor_->extrasNote(); }
PillSlider* QuickScreen::extraSlider(MonitorAdjustment adjustment) const { return monitor_->extraSlider(adjustment); }
Spinner* QuickScreen::inputsSpinner() const { return monitor_->inputsSpinner(); }
QLabel* QuickScreen::currentInput() const { return monitor_->currentInput(); }
QLabel* QuickScreen::inputsNote() const { return monitor_->inputsNote(); }
std::optional<std::uint16_t> QuickScreen::selectedInput() const { return monitor_->selectedInput(); }
ui::Alert* QuickScreen::inputAlert() const { return monitor_->inputAlert(); }

void QuickScreen::pressSection(QuickSection section)
{
    // Pressing the open section closes it, and pressing any other opens that one instead, so at
    // most one section is open.
    section_ = section_ == section ? std::nullopt : std::optional<QuickSection>(section);
    // Every press reads again, opening or closing.
    if (section == QuickSection::input)
        ovra_.readInputs(screen_);
    if (section == QuickSection::ddc)
        ovra_.readExtras(screen_);
    // The row is fetched again after the reads, so the sections draw with whatever the state holds
    // now.
    row_ = ovra_.row(screen_.id);
    renderExpanded();
    // Opening or closing changes the height without a new render from the state, so the owner is
    // told.
    emit heightChanged();
}

void QuickScreen::render(const OvraDisplay& screen)
{
    screen_ = screen;
    row_ = ovra_.row(screen_.id);
    // others_ holds every listed display but this one, mirroring ones included; renderExpanded
    // filters it for the targets.
    others_.clear();
    for (const OvraDisplay& d : ovra_.displays())
        if (d.id != screen_.id)
            others_.push_back(d);
    renderHeader();
    renderSliders();
    const bool expanded = row_.expanded;
    // Sections render only while expanded; a collapsed block keeps whatever it last showed.
    expandedWrap_->setVisible(expanded);
    if (expanded)
        renderExpanded();
    chevronSymbol_->setSymbol(expanded ? QStringLiteral("chevron.compact.up") : QStringLiteral("chevron.compact.down"));
    chevron_->setAccessibleName(expanded ? tr("Fewer controls for %1").arg(screen_.name)
                                         : tr("More controls for %1").arg(screen_.name));
    ui::setExpanded(chevron_, expanded);
    ui::setExpanded(headerButton_, expanded);
}

void QuickScreen::renderHeader()
{
    const bool virtualScreen = row_.isVirtual;
    kindIcon_->setSymbol(virtualScreen   ? QStringLiteral("rectangle.on.rectangle")
                         : screen_.builtIn ? QStringLiteral("laptopcomputer")
                                           : QStringLiteral("display"));
    // The same rule the state applies when it disconnects.
    disconnect_->setEnabled(row_.disconnectable);
    // A switch that cannot be used says why (without DDC/CI no monitor is known to be physical).
    disconnect_->setToolTip(virtualScreen              ? tr("Disconnect this virtual screen")
                            : row_.disconnectable ? tr("Disconnect this display for this app session")
                                                  : tr("A display can be disconnected only while another physical "
                                                       "display stays active: a built-in panel, or a monitor whose "
                                                       "brightness Vantile sets over DDC/CI."));
    disconnect_->setAccessibleName(tr("Disconnect %1").arg(screen_.name));
    name_->setText(screen_.name);
    // A zero minimum keeps the name from holding the header wider than the panel.
    name_->setMinimumWidth(0);
    mainMark_->setVisible(screen_.isMain);
    mirrorMark_->setVisible(screen_.mirrorSource.has_value());
    headerButton_->setToolTip(ui::plainToolTip(tr("Show or hide controls for %1").arg(screen_.name)));
    headerButton_->setAccessibleName(screen_.name);
}

void QuickScreen::renderSliders()
{
    // The whole slider block hides when both sliders are turned off in the options.
    sliderBlock_->setVisible(options_.brightness() || options_.resolution());
    brightness_->setVisible(options_.brightness());
    if (options_.brightness()) {
        const std::optional<BrightnessSample>& sample = row_.sample;
        const QString reading = QStringLiteral("Reading…");
        brightness_->setTitle(tr("Brightness · %1").arg(sample ? sample->method : reading));
        // Without a sample the slider sits at 0, titled and labelled "Reading…", and stays
        // disabled.
        brightness_->setValue(sample ? sample->value : 0);
        if (sample)
            brightness_->setLeftText({});
        else
            brightness_->setLeftText([reading](double) { return reading; });
        brightness_->setEnabled(sample && sample->method != brightness::kUnavailable);
        OvraState* ovra = &ovra_;
        const OvraDisplay screen = screen_;
        // A drag sends each value with the last argument false, and the release commits with true;
        // both capture a copy of the display as of this render.
        brightness_->setLive([ovra, screen](double v) { ovra->setBrightness(screen, v, false); });
        brightness_->setCommit([ovra, screen](double v) { ovra->setBrightness(screen, v, true); });
    }
    // Without a current mode there is no position to show, so the resolution slider hides and
    // nothing below runs.
    const bool showResolution = options_.resolution() && screen_.current.has_value();
    resolution_->setVisible(showResolution);
    if (!showResolution)
        return;

    const std::vector<OvraMode> list = screen_.sliderModes();
    const OvraMode current = *screen_.current;
    const int scale = resolutionScale(list.size());
    const std::optional<int> defaultWidth = screen_.defaultLogicalWidth;
    resolution_->setTitle(tr("Resolution for %1").arg(screen_.name));
    // The position and step are fractions of the scale: with 4 modes and the current one at index
    // 2, the value is 2/3 and each step is 1/3.
    resolution_->setValue(double(resolutionPosition(list, current)) / scale);
    resolution_->setStep(1.0 / scale);
    // The labels are computed from the slider's position, so they follow a drag before anything is
    // committed.
    resolution_->setLeftText([list, defaultWidth](double v) { return resolutionLeftText(list, defaultWidth, v); });
    resolution_->setRightText([list, current](double v) { return resolutionRightText(list, current, v); });
    // A list of one mode or none leaves nothing to move to, so the slider greys out and its tool
    // tip names the rate.
    resolution_->setEnabled(list.size() >= 2);
    // A greyed slider says why.
    resolution_->setToolTip(ui::plainToolTip(
        list.size() >= 2 ? tr("Resolution for %1").arg(screen_.name)
                         : tr("%1 has no other resolution of this shape at %2.").arg(screen_.name, current.rateLabel())));
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;
    // The list is copied into the callback, so the index picked on release matches the labels
    // shown while dragging.
    resolution_->setCommit([ovra, screen, list](double v) {
        if (list.empty())
            return;
        ovra->changeMode(screen, list[resolutionPick(v, list.size())]);
    });
}

void QuickScreen::renderExpanded()
{
    // The placement targets are the other displays that do not mirror one.
    const std::vector<OvraDisplay> targets = nonMirroring(others_);

    // Which rows show; the others always do.
    std::map<Row, bool> shown;
    // Every row defaults to shown; the lines below hide those whose feature this display lacks.
    for (const auto& [number, row] : block_->rows())
        shown[number] = true;
    shown[MoveRow] = !others_.empty();
    shown[RotationRow] = !row_.rotations.empty();
    shown[HiDPIRow] = screen_.current.has_value();
    shown[ImageRow] = row_.image.has_value();
    shown[HdrRow] = row_.hdr.has_value();
    // The monitor rows need the hardware option and an external, non-virtual display. The input
    // row also needs brightness set over the monitor, or at least one read control.
    const bool monitor = options_.hardware() && !screen_.builtIn && !row_.isVirtual;
    shown[DdcRow] = monitor;
    shown[InputRow] = monitor
        && ((row_.sample && row_.sample->method == brightness::kMonitor) || (row_.extras && !row_.extras->empty()));
    for (const auto& [number, row] : block_->rows())
        row->setVisible(shown[number]);

    // A section whose row is hidden stays selected and opens again when the row returns.
    for (const auto& [section, number] : block_->sectionRows()) {
        block_->row(number)->setChevron(section_ == section ? QStringLiteral("chevron.down")
                                                            : QStringLiteral("chevron.right"));
        ui::setExpanded(block_->row(number), section_ == section);
    }
    // A content box shows only when its section is open and its row is shown, so hiding a row also
    // hides its content.
    for (const auto& [section, box] : block_->contents())
        box->setVisible(section_ == section && shown[block_->sectionRows().at(section)]);

    // Every section gets the same frame; placement and rotation check frame.open themselves and
    // skip their work while closed.
    const QuickFrame frame{screen_, row_, others_, targets, section_};
    modes_->render(frame);
    mirror_->render(frame);
    stream_->render(frame);
    placement_->render(frame);
    rotation_->render(frame);
    image_->render(frame);
    monitor_->render(frame);
    actions_->render(frame);
}

} // namespace vantile
