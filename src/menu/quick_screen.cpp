#include "menu/quick_screen.h"

#include "menu/item_list.h"
#include "menu/menu_rows.h"
#include "menu/mini_switch.h"
#include "menu/pill_slider.h"
#include "menu/spinner.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/alert.h"
#include "ui/clickable_row.h"
#include "ui/plain_text.h"
#include "ui/rounded_fill.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <cmath>

namespace vantile {

namespace {

constexpr int kHeaderHeight = 32;
constexpr int kChevronHeight = 18;

// The header's background: a rounded, faint fill.
QString sizeText(const OvraMode& mode)
{
    return QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height);
}

std::vector<OvraDisplay> nonMirroring(const std::vector<OvraDisplay>& displays)
{
    std::vector<OvraDisplay> kept;
    for (const OvraDisplay& d : displays)
        if (!d.mirrorSource)
            kept.push_back(d);
    return kept;
}

QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

} // namespace

bool modesMatch(const OvraMode& a, const OvraMode& b)
{
    return a.width == b.width && a.height == b.height && a.pixelWidth == b.pixelWidth
        && a.pixelHeight == b.pixelHeight && std::fabs(a.hz - b.hz) < 0.005;
}

int resolutionPosition(const std::vector<OvraMode>& list, const OvraMode& current)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == current.id || modesMatch(list[i], current))
            return int(i);
    return 0;
}

int resolutionScale(std::size_t count)
{
    return int(std::max<std::size_t>(count, 2) - 1);
}

std::size_t resolutionPick(double position, std::size_t count)
{
    if (count == 0)
        return 0;
    const double v = pillClamp(position);
    const auto nearest = static_cast<std::size_t>(std::round(v * resolutionScale(count)));
    return std::min(count - 1, nearest);
}

QString resolutionLeftText(const std::vector<OvraMode>& list, std::optional<int> defaultWidth, double position)
{
    if (list.empty())
        return QStringLiteral("–");
    const OvraMode& m = list[resolutionPick(position, list.size())];
    if (!defaultWidth)
        return m.isHiDPI() ? QStringLiteral("HiDPI") : QStringLiteral("1×");
    const double percent = double(*defaultWidth) * 100 / double(std::max(m.width, 1));
    return QString::number(static_cast<long long>(std::round(percent))) + QLatin1Char('%');
}

QString resolutionRightText(const std::vector<OvraMode>& list, const OvraMode& current, double position)
{
    if (list.empty())
        return sizeText(current);
    return sizeText(list[resolutionPick(position, list.size())]);
}

int wholeDegrees(double degrees)
{
    return std::isfinite(degrees) ? int(std::lround(degrees)) : 0;
}

std::optional<OvraMode> hidpiCounterpart(const OvraDisplay& screen)
{
    if (!screen.current)
        return std::nullopt;
    const OvraMode& cur = *screen.current;
    for (const OvraMode& m : screen.modes)
        if (m.width == cur.width && m.height == cur.height && m.isHiDPI() != cur.isHiDPI()
            && std::fabs(m.hz - cur.hz) < 0.01)
            return m;
    return std::nullopt;
}

// One "Relative to" pull-down of the placement section.
struct QuickScreen::Placement {
    DisplayID id = 0;
    QWidget* box = nullptr;
    QToolButton* button = nullptr;
    // Set on every render: places this section's display at an edge of the other display.
    // Shared with the menu's items, which may outlive the entry until their deferred deletion.
    std::shared_ptr<std::function<void(OvraEdge)>> place = std::make_shared<std::function<void(OvraEdge)>>();
};

QuickScreen::~QuickScreen() = default;

QuickScreen::QuickScreen(OvraState& ovra, OvraOptions& options, QWidget* parent)
    : QWidget(parent), ovra_(ovra), options_(options)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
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
    return ovra_.virtualScreens().displayIDs().count(screen_.id) > 0;
}

void QuickScreen::askDisconnect()
{
    if (disconnectAlert_)
        return;
    const bool virtualScreen = isVirtual();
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
    brightness_->setStep(0.05);
    stack->addWidget(brightness_);
    resolution_ = new PillSlider(QString(), QStringLiteral("macwindow"), sliderBlock_);
    resolution_->setStep(1);
    stack->addWidget(resolution_);
    column->addWidget(sliderBlock_);
}

MenuAction* QuickScreen::addSectionRow(QVBoxLayout* column, Row number, QuickSection section, const QString& title,
                                       const QString& symbol)
{
    auto* row = new MenuAction(title, symbol, QStringLiteral("chevron.right"), [this, section] { pressSection(section); },
                               expandedWrap_);
    column->addWidget(row);
    rows_[number] = row;
    sectionRows_[section] = number;
    return row;
}

MenuAction* QuickScreen::addActionRow(QVBoxLayout* column, Row number, const QString& title, const QString& symbol)
{
    auto* row = new MenuAction(title, symbol, QString(), {}, expandedWrap_);
    column->addWidget(row);
    rows_[number] = row;
    return row;
}

ItemList* QuickScreen::addItems(QVBoxLayout* column, QuickSection section, int leading, int trailing)
{
    auto* box = new QWidget(expandedWrap_);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(leading, 0, trailing, 0);
    inner->setSpacing(0);
    auto* list = new ItemList(box);
    inner->addWidget(list);
    column->addWidget(box);
    box->setVisible(false);
    contents_[section] = box;
    items_[section] = list;
    return list;
}

void QuickScreen::buildExpanded(QVBoxLayout* column)
{
    expandedWrap_ = new QWidget(this);
    auto* rows = new QVBoxLayout(expandedWrap_);
    rows->setContentsMargins(0, 4, 0, 0);
    rows->setSpacing(0);

    addSectionRow(rows, DisplayModeRow, QuickSection::modes, QStringLiteral("Display Mode"), QStringLiteral("macwindow"));
    addItems(rows, QuickSection::modes, 20, 0);
    addSectionRow(rows, RefreshRateRow, QuickSection::refresh, QStringLiteral("Refresh Rate"),
                  QStringLiteral("wave.3.right"));
    addItems(rows, QuickSection::refresh, 20, 0);
    addSectionRow(rows, MirrorRow, QuickSection::mirror, QStringLiteral("Mirror Display"),
                  QStringLiteral("rectangle.on.rectangle"));
    addItems(rows, QuickSection::mirror, 20, 0);

    addSectionRow(rows, StreamRow, QuickSection::stream, QStringLiteral("Stream Display"),
                  QStringLiteral("macwindow.on.rectangle"));
    addItems(rows, QuickSection::stream, 20, 0);
    // Above the stream destinations: the note for a display with nothing to stream to.
    streamNote_ = new QLabel(QStringLiteral("Connect another display to stream to it."), contents_[QuickSection::stream]);
    streamNote_->setTextFormat(Qt::PlainText);
    streamNote_->setFont(ui::textFont(ui::TextStyle::Caption));
    streamNote_->setContentsMargins(4, 4, 4, 4);
    streamNote_->setWordWrap(true);
    {
        QPalette secondary = streamNote_->palette();
        secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette()));
        streamNote_->setPalette(secondary);
        auto* box = static_cast<QVBoxLayout*>(contents_[QuickSection::stream]->layout());
        // The note is not indented like the rows.
        box->setContentsMargins(0, 0, 0, 0);
        box->insertWidget(0, streamNote_);
        auto* list = items_[QuickSection::stream];
        box->removeWidget(list);
        auto* indent = new QWidget(contents_[QuickSection::stream]);
        auto* indentRow = new QVBoxLayout(indent);
        indentRow->setContentsMargins(20, 0, 0, 0);
        list->setParent(indent);
        indentRow->addWidget(list);
        box->addWidget(indent);
    }
    addActionRow(rows, PictureInPictureRow, QStringLiteral("Picture in Picture"), QStringLiteral("pip"));

    addSectionRow(rows, MoveRow, QuickSection::move, QStringLiteral("Move Display"), QStringLiteral("square.grid.2x2"));
    placementBox_ = new QWidget(expandedWrap_);
    placementColumn_ = new QVBoxLayout(placementBox_);
    placementColumn_->setContentsMargins(0, 0, 0, 0);
    placementColumn_->setSpacing(0);
    rows->addWidget(placementBox_);
    placementBox_->setVisible(false);
    contents_[QuickSection::move] = placementBox_;

    addSectionRow(rows, RotationRow, QuickSection::rotation, QStringLiteral("Screen Rotation"),
                  QStringLiteral("rotate.right"));
    addItems(rows, QuickSection::rotation, 20, 0);

    addSectionRow(rows, ImageRow, QuickSection::image, QStringLiteral("Image Adjustments"),
                  QStringLiteral("circle.lefthalf.filled"));
    buildImageControls(rows);
    buildMonitorControls(rows);

    addActionRow(rows, HiDPIRow, QStringLiteral("High Resolution (HiDPI)"), QStringLiteral("sparkle"));
    addActionRow(rows, MainDisplayRow, QStringLiteral("Set as Main Display"), QStringLiteral("m.circle"));
    addActionRow(rows, HdrRow, QStringLiteral("Enable HDR Mode"), QStringLiteral("sun.max.fill"));
    addActionRow(rows, InformationRow, QStringLiteral("Display Information"), QStringLiteral("info.circle"));

    column->addWidget(expandedWrap_);
    expandedWrap_->setVisible(false);
}

void QuickScreen::buildImageControls(QVBoxLayout* column)
{
    auto* box = new QWidget(expandedWrap_);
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
    gamma_ = slider(tr("Gamma"), QStringLiteral("circle.grid.cross"), QStringLiteral("Gamma"));
    gamma_->setLeftText([](double v) { return QString::number(v + 0.6, 'f', 2); });
    warmth_ = slider(tr("Warmth"), QStringLiteral("thermometer.medium"), QStringLiteral("Warmth"));
    softContrast_ = slider(tr("Software contrast"), QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Contrast"));
    softContrast_->setLeftText([](double v) { return QString::number(v * 0.8 + 0.6, 'f', 2); });
    resetImage_ = new QPushButton(tr("Reset Image Adjustments"), box);
    resetImage_->setFont(ui::textFont(ui::TextStyle::Caption));
    resetImage_->setFocusPolicy(Qt::NoFocus);
    connect(resetImage_, &QPushButton::clicked, this, [this] {
        const std::function<void()> act = resetAction_;
        if (act)
            act();
    });
    stack->addWidget(resetImage_, 0, Qt::AlignHCenter);
    column->addWidget(box);
    box->setVisible(false);
    contents_[QuickSection::image] = box;
}

void QuickScreen::renderImageControls(const OvraColorValues& values)
{
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;
    // Each slider changes its own value and passes the other two as they are shown now.
    const double g = values.gamma, w = values.warmth, c = values.contrast;
    gamma_->setValue(g - 0.6);
    gamma_->setCommit([ovra, screen, w, c](double v) { ovra->setColors({v + 0.6, w, c}, screen); });
    warmth_->setValue(w);
    warmth_->setCommit([ovra, screen, g, c](double v) { ovra->setColors({g, v, c}, screen); });
    softContrast_->setValue((c - 0.6) / 0.8);
    softContrast_->setCommit([ovra, screen, g, w](double v) { ovra->setColors({g, w, v * 0.8 + 0.6}, screen); });
    resetAction_ = [ovra, screen] { ovra->setColors(OvraColorValues::neutral(), screen); };
}

void QuickScreen::buildMonitorControls(QVBoxLayout* column)
{
    auto caption = [this](const QString& text, QWidget* parent, int margin) {
        auto* label = new QLabel(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setFont(ui::textFont(ui::TextStyle::Caption));
        label->setContentsMargins(margin, margin, margin, margin);
        label->setWordWrap(true);
        QPalette secondary = label->palette();
        secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette()));
        label->setPalette(secondary);
        return label;
    };

    addSectionRow(column, DdcRow, QuickSection::ddc, QStringLiteral("DDC Control"), QStringLiteral("slider.horizontal.3"));
    auto* ddc = new QWidget(expandedWrap_);
    auto* ddcColumn = new QVBoxLayout(ddc);
    ddcColumn->setContentsMargins(0, 0, 0, 0);
    ddcColumn->setSpacing(0);
    extrasSpinner_ = new Spinner(ddc);
    ddcColumn->addWidget(extrasSpinner_, 0, Qt::AlignHCenter);
    ddcColumn->setAlignment(extrasSpinner_, Qt::AlignHCenter);
    extrasSpinner_->setContentsMargins(4, 4, 4, 4);
    extrasNote_ = caption(QStringLiteral("No additional hardware controls reported."), ddc, 5);
    ddcColumn->addWidget(extrasNote_);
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
        auto* margin = new QWidget(ddc);
        auto* inner = new QVBoxLayout(margin);
        inner->setContentsMargins(12, 4, 12, 4);
        auto* slider = new PillSlider(tr(control.title), QString::fromLatin1(control.symbol), margin);
        const QString right = QString::fromLatin1(control.right);
        slider->setRightText([right](double) { return right; });
        slider->setStep(0.05);
        inner->addWidget(slider);
        ddcColumn->addWidget(margin);
        extraSliders_[control.adjustment] = slider;
    }
    column->addWidget(ddc);
    ddc->setVisible(false);
    contents_[QuickSection::ddc] = ddc;

    addSectionRow(column, InputRow, QuickSection::input, QStringLiteral("DDC Input Source"),
                  QStringLiteral("rectangle.connected.to.line.below"));
    auto* input = new QWidget(expandedWrap_);
    auto* inputColumn = new QVBoxLayout(input);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(0);
    inputsSpinner_ = new Spinner(input);
    inputColumn->addWidget(inputsSpinner_, 0, Qt::AlignHCenter);
    // The caption heads the choices: it is indented with them and starts where their marks do.
    constexpr int choiceIndent = 20;
    currentInput_ = caption(QString(), input, 0);
    currentInput_->setContentsMargins(choiceIndent + ItemRow::kLeading, 0, 0, 0);
    inputColumn->addWidget(currentInput_);
    auto* indent = new QWidget(input);
    auto* indentColumn = new QVBoxLayout(indent);
    indentColumn->setContentsMargins(choiceIndent, 0, 0, 0);
    auto* list = new ItemList(indent);
    indentColumn->addWidget(list);
    inputColumn->addWidget(indent);
    inputsNote_ = caption(QStringLiteral("This monitor did not report selectable inputs."), input, 5);
    inputColumn->addWidget(inputsNote_);
    column->addWidget(input);
    input->setVisible(false);
    contents_[QuickSection::input] = input;
    items_[QuickSection::input] = list;
}

PillSlider* QuickScreen::extraSlider(MonitorAdjustment adjustment) const
{
    auto it = extraSliders_.find(adjustment);
    return it == extraSliders_.end() ? nullptr : it->second;
}

void QuickScreen::renderMonitorControls()
{
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;

    auto extras = ovra_.extras().find(screen_.id);
    const bool read = extras != ovra_.extras().end();
    extrasSpinner_->setVisible(!read);
    extrasNote_->setVisible(read && extras->second.empty());
    for (const auto& [adjustment, slider] : extraSliders_) {
        const bool has = read && extras->second.count(adjustment) > 0;
        slider->parentWidget()->setVisible(has);
        if (!has)
            continue;
        slider->setValue(extras->second.at(adjustment));
        const MonitorAdjustment which = adjustment;
        slider->setCommit([ovra, screen, which](double v) { ovra->setExtra(screen, which, v); });
    }

    const bool reading = ovra_.readingInputs().count(screen_.id) > 0;
    auto inputs = ovra_.inputs().find(screen_.id);
    const bool listed = !reading && inputs != ovra_.inputs().end();
    inputsSpinner_->setVisible(reading);
    currentInput_->setVisible(listed);
    items_[QuickSection::input]->parentWidget()->setVisible(listed);
    inputsNote_->setVisible(!reading && !listed);
    std::vector<ItemSpec> specs;
    if (listed) {
        currentInput_->setText(inputs->second.currentTitle());
        const std::uint16_t current = inputs->second.current;
        QPointer<QuickScreen> self(this);
        for (std::uint16_t c : inputs->second.choices)
            specs.push_back({QString::number(c), MonitorInputs::title(c), c == current, QString(), [self, c, current] {
                                 // The input already on needs no switch.
                                 if (self && c != current)
                                     self->pickInput(c);
                             }});
    }
    items_[QuickSection::input]->sync(specs);
}

void QuickScreen::pickInput(std::uint16_t input)
{
    if (inputAlert_)
        return;
    selectedInput_ = input;
    const QString title = selectedInput_ ? MonitorInputs::title(*selectedInput_) : tr("this input");
    QPointer<QuickScreen> self(this);
    inputAlert_ = ui::Alert::ask(
        this, tr("Switch monitor input?"),
        tr("Switching to %1 may disconnect this Mac. Use the monitor’s own controls to switch back.").arg(title),
        tr("Switch Input"),
        [self] {
            if (self && self->selectedInput_)
                self->ovra_.setInput(*self->selectedInput_, self->screen_);
        },
        [self] {
            // Whatever closed the alert, the pick is over.
            if (self)
                self->selectedInput_.reset();
        });
}

MenuAction* QuickScreen::row(Row number) const
{
    auto it = rows_.find(number);
    return it == rows_.end() ? nullptr : it->second;
}

QWidget* QuickScreen::content(QuickSection section) const
{
    auto it = contents_.find(section);
    return it == contents_.end() ? nullptr : it->second;
}

ItemList* QuickScreen::items(QuickSection section) const
{
    auto it = items_.find(section);
    return it == items_.end() ? nullptr : it->second;
}

std::vector<QToolButton*> QuickScreen::placementButtons() const
{
    std::vector<QToolButton*> buttons;
    for (const std::unique_ptr<Placement>& p : placements_)
        buttons.push_back(p->button);
    return buttons;
}

void QuickScreen::pressSection(QuickSection section)
{
    section_ = section_ == section ? std::nullopt : std::optional<QuickSection>(section);
    // Every press reads again, opening or closing.
    if (section == QuickSection::input)
        ovra_.readInputs(screen_);
    if (section == QuickSection::ddc)
        ovra_.readExtras(screen_);
    renderExpanded();
    emit heightChanged();
}

void QuickScreen::render(const OvraDisplay& screen)
{
    screen_ = screen;
    others_.clear();
    for (const OvraDisplay& d : ovra_.displays())
        if (d.id != screen_.id)
            others_.push_back(d);
    renderHeader();
    renderSliders();
    const bool expanded = ovra_.expanded().count(screen_.key) > 0;
    expandedWrap_->setVisible(expanded);
    if (expanded)
        renderExpanded();
    chevronSymbol_->setSymbol(expanded ? QStringLiteral("chevron.compact.up") : QStringLiteral("chevron.compact.down"));
    chevron_->setAccessibleName(expanded ? tr("Fewer controls for %1").arg(screen_.name)
                                         : tr("More controls for %1").arg(screen_.name));
}

void QuickScreen::renderHeader()
{
    const bool virtualScreen = isVirtual();
    kindIcon_->setSymbol(virtualScreen   ? QStringLiteral("rectangle.on.rectangle")
                         : screen_.builtIn ? QStringLiteral("laptopcomputer")
                                           : QStringLiteral("display"));
    // The same rule the state applies when it disconnects.
    const std::set<DisplayID> virtualIDs = ovra_.virtualScreens().displayIDs();
    disconnect_->setEnabled(virtualScreen
                            || ovra_.connections().canDisconnect(screen_, ovra_.displays(), virtualIDs,
                                                                 ovra_.confirmedPhysicalIDs()));
    disconnect_->setToolTip(virtualScreen ? tr("Disconnect this virtual screen")
                                          : tr("Disconnect this display for this app session"));
    disconnect_->setAccessibleName(tr("Disconnect %1").arg(screen_.name));
    name_->setText(screen_.name);
    name_->setMinimumWidth(0);
    mainMark_->setVisible(screen_.isMain);
    mirrorMark_->setVisible(screen_.mirrorSource.has_value());
    headerButton_->setToolTip(ui::plainToolTip(tr("Show or hide controls for %1").arg(screen_.name)));
    headerButton_->setAccessibleName(screen_.name);
}

void QuickScreen::renderSliders()
{
    sliderBlock_->setVisible(options_.brightness() || options_.resolution());
    brightness_->setVisible(options_.brightness());
    if (options_.brightness()) {
        auto found = ovra_.samples().find(screen_.id);
        const std::optional<BrightnessSample> sample =
            found == ovra_.samples().end() ? std::nullopt : std::optional<BrightnessSample>(found->second);
        const QString reading = QStringLiteral("Reading…");
        brightness_->setTitle(tr("Brightness · %1").arg(sample ? sample->method : reading));
        brightness_->setValue(sample ? sample->value : 0);
        if (sample)
            brightness_->setLeftText({});
        else
            brightness_->setLeftText([reading](double) { return reading; });
        brightness_->setEnabled(sample && sample->method != brightness::kUnavailable);
        OvraState* ovra = &ovra_;
        const OvraDisplay screen = screen_;
        brightness_->setLive([ovra, screen](double v) { ovra->setBrightness(screen, v, false); });
        brightness_->setCommit([ovra, screen](double v) { ovra->setBrightness(screen, v, true); });
    }
    const bool showResolution = options_.resolution() && screen_.current.has_value();
    resolution_->setVisible(showResolution);
    if (!showResolution)
        return;

    const std::vector<OvraMode> list = screen_.sliderModes();
    const OvraMode current = *screen_.current;
    const int scale = resolutionScale(list.size());
    const std::optional<int> defaultWidth = screen_.defaultLogicalWidth;
    resolution_->setTitle(tr("Resolution for %1").arg(screen_.name));
    resolution_->setValue(double(resolutionPosition(list, current)) / scale);
    resolution_->setStep(1.0 / scale);
    resolution_->setLeftText([list, defaultWidth](double v) { return resolutionLeftText(list, defaultWidth, v); });
    resolution_->setRightText([list, current](double v) { return resolutionRightText(list, current, v); });
    resolution_->setEnabled(list.size() >= 2);
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;
    resolution_->setCommit([ovra, screen, list](double v) {
        if (list.empty())
            return;
        ovra->changeMode(screen, list[resolutionPick(v, list.size())]);
    });
}

void QuickScreen::renderModes()
{
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;
    const std::optional<OvraMode>& current = screen_.current;
    auto marked = [&current](const OvraMode& m) { return current && modesMatch(*current, m); };
    auto change = [ovra, screen](const OvraMode& m) { return [ovra, screen, m] { ovra->changeMode(screen, m); }; };

    std::vector<ItemSpec> specs;
    for (const FavoriteMode& favorite : ovra_.favorites()) {
        if (favorite.screen != screen_.key)
            continue;
        auto listed = std::find_if(screen_.modes.begin(), screen_.modes.end(),
                                   [&favorite](const OvraMode& m) { return modesMatch(m, favorite.mode); });
        if (listed == screen_.modes.end())
            continue;
        specs.push_back({QStringLiteral("favorite:") + favorite.id.toString(), listed->modeLabel(), marked(*listed),
                         QStringLiteral("star"), change(*listed)});
    }
    const std::vector<OvraMode> steps = screen_.sliderModes();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        specs.push_back({QStringLiteral("mode:") + QString::number(it->id), sizeText(*it), marked(*it), QString(),
                         change(*it)});
    specs.push_back({QStringLiteral("all"), QStringLiteral("All Display Modes…"), false,
                     QStringLiteral("line.3.horizontal.decrease.circle"), [ovra, screen] {
                         if (ovra->showModes)
                             ovra->showModes(screen);
                     }});
    if (current) {
        const OvraMode mode = *current;
        specs.push_back({QStringLiteral("favorite-current"),
                         ovra_.isFavorite(screen_, mode) ? QStringLiteral("Remove Current Favorite")
                                                         : QStringLiteral("Favorite Current Mode"),
                         false, QStringLiteral("star"), [ovra, screen, mode] { ovra->toggleFavorite(screen, mode); }});
    }
    items_[QuickSection::modes]->sync(specs);
}

void QuickScreen::renderPlacement(const std::vector<OvraDisplay>& targets)
{
    std::vector<std::unique_ptr<Placement>> kept;
    for (const OvraDisplay& d : targets) {
        auto found = std::find_if(placements_.begin(), placements_.end(),
                                  [&d](const std::unique_ptr<Placement>& p) { return p->id == d.id; });
        std::unique_ptr<Placement> p;
        if (found != placements_.end()) {
            p = std::move(*found);
            placements_.erase(found);
        } else {
            p = std::make_unique<Placement>();
            p->id = d.id;
            p->box = new QWidget(placementBox_);
            auto* margin = new QHBoxLayout(p->box);
            margin->setContentsMargins(20, 0, 20, 0);
            p->button = new QToolButton(p->box);
            p->button->setPopupMode(QToolButton::InstantPopup);
            p->button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            p->button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            p->button->setFont(ui::systemFont(12));
            margin->addWidget(p->button);
            auto* menu = new QMenu(p->button);
            for (OvraEdge edge : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below}) {
                QAction* action = menu->addAction(capitalised(rawValue(edge)));
                connect(action, &QAction::triggered, p->box, [place = p->place, edge] {
                    const std::function<void(OvraEdge)> act = *place;
                    if (act)
                        act(edge);
                });
            }
            p->button->setMenu(menu);
        }
        p->button->setText(ui::plainMnemonic(tr("Relative to %1").arg(d.name)));
        OvraState* ovra = &ovra_;
        const OvraDisplay screen = screen_;
        *p->place = [ovra, screen, d](OvraEdge edge) { ovra->moveDisplay(screen, d, edge); };
        kept.push_back(std::move(p));
    }
    for (const std::unique_ptr<Placement>& gone : placements_) {
        placementColumn_->removeWidget(gone->box);
        gone->box->hide();
        *gone->place = nullptr;
        gone->box->deleteLater();
    }
    placements_ = std::move(kept);
    for (const std::unique_ptr<Placement>& p : placements_)
        placementColumn_->removeWidget(p->box);
    for (const std::unique_ptr<Placement>& p : placements_) {
        placementColumn_->addWidget(p->box);
        p->box->setVisible(true);
    }
}

void QuickScreen::renderExpanded()
{
    OvraState* ovra = &ovra_;
    const OvraDisplay screen = screen_;
    const std::vector<OvraDisplay> targets = nonMirroring(others_);
    const std::optional<OvraMode>& current = screen_.current;
    auto marked = [&current](const OvraMode& m) { return current && modesMatch(*current, m); };

    // Which rows show; the others always do.
    std::map<Row, bool> shown;
    for (const auto& [number, row] : rows_)
        shown[number] = true;
    shown[MoveRow] = !others_.empty();
    auto angles = ovra_.rotations().find(screen_.id);
    const bool rotatable = angles != ovra_.rotations().end() && !angles->second.empty();
    shown[RotationRow] = rotatable;
    shown[HiDPIRow] = current.has_value();
    auto image = ovra_.imageValues().find(screen_.id);
    shown[ImageRow] = image != ovra_.imageValues().end();
    auto hdr = ovra_.hdrStates().find(screen_.id);
    shown[HdrRow] = hdr != ovra_.hdrStates().end();
    const bool monitor = options_.hardware() && !screen_.builtIn && !isVirtual();
    shown[DdcRow] = monitor;
    auto sample = ovra_.samples().find(screen_.id);
    auto extras = ovra_.extras().find(screen_.id);
    shown[InputRow] = monitor
        && ((sample != ovra_.samples().end() && sample->second.method == brightness::kMonitor)
            || (extras != ovra_.extras().end() && !extras->second.empty()));
    for (const auto& [number, row] : rows_)
        row->setVisible(shown[number]);

    // A section whose row is hidden stays selected and opens again when the row returns.
    for (const auto& [section, number] : sectionRows_)
        rows_[number]->setChevron(section_ == section ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    for (const auto& [section, box] : contents_)
        box->setVisible(section_ == section && shown[sectionRows_[section]]);

    if (section_ == QuickSection::modes)
        renderModes();
    if (section_ == QuickSection::refresh) {
        std::vector<ItemSpec> specs;
        for (const OvraMode& m : screen_.refreshModes())
            specs.push_back({QStringLiteral("mode:") + QString::number(m.id), m.rateLabel(), marked(m), QString(),
                             [ovra, screen, m] { ovra->changeMode(screen, m); }});
        items_[QuickSection::refresh]->sync(specs);
    }
    if (section_ == QuickSection::mirror) {
        std::vector<ItemSpec> specs;
        specs.push_back({QStringLiteral("extend"), QStringLiteral("Extend Desktop"), !screen_.mirrorSource, QString(),
                         [ovra, screen] { ovra->mirror(screen, std::nullopt); }});
        for (const OvraDisplay& d : targets)
            specs.push_back({QStringLiteral("display:") + QString::number(d.id), d.name, screen_.mirrorSource == d.id,
                             QString(), [ovra, screen, d] { ovra->mirror(screen, d); }});
        items_[QuickSection::mirror]->sync(specs);
    }
    if (section_ == QuickSection::stream) {
        streamNote_->setVisible(others_.empty());
        std::vector<ItemSpec> specs;
        for (const OvraDisplay& d : targets)
            specs.push_back({QStringLiteral("display:") + QString::number(d.id), QStringLiteral("Stream to ") + d.name,
                             false, QString(), [ovra, screen, d] { ovra->startStream(screen, d); }});
        if (ovra_.streams().activeSources().count(screen_.id))
            specs.push_back({QStringLiteral("stop"), QStringLiteral("Stop streams from this display"), false,
                             QStringLiteral("stop.circle"), [ovra, screen] { ovra->streams().stop(screen.id); }});
        items_[QuickSection::stream]->sync(specs);
    }
    rows_[PictureInPictureRow]->setAction([ovra, screen] { ovra->startStream(screen, std::nullopt); });
    if (section_ == QuickSection::move)
        renderPlacement(targets);
    if (section_ == QuickSection::rotation && rotatable) {
        const int now = wholeDegrees(ovra_.facts().rotation(screen_.id));
        std::vector<ItemSpec> specs;
        for (int angle : angles->second)
            specs.push_back({QStringLiteral("angle:") + QString::number(angle), QString::number(angle) + QStringLiteral("°"),
                             angle == now, QString(), [ovra, screen, angle] { ovra->rotate(screen, angle); }});
        items_[QuickSection::rotation]->sync(specs);
    }

    if (section_ == QuickSection::image && image != ovra_.imageValues().end())
        renderImageControls(image->second);
    if (section_ == QuickSection::ddc || section_ == QuickSection::input)
        renderMonitorControls();

    MenuAction* hidpi = rows_[HiDPIRow];
    hidpi->setIcon(current && current->isHiDPI() ? QStringLiteral("sparkles") : QStringLiteral("sparkle"));
    hidpi->setAction([ovra, screen] {
        if (std::optional<OvraMode> counterpart = hidpiCounterpart(screen))
            ovra->changeMode(screen, *counterpart);
        else if (ovra->showModes)
            ovra->showModes(screen);
    });

    MenuAction* main = rows_[MainDisplayRow];
    main->setIcon(screen_.isMain ? QStringLiteral("m.circle.fill") : QStringLiteral("m.circle"));
    main->setEnabled(!screen_.mirrorSource && !screen_.isMain);
    main->setAction([ovra, screen] { ovra->makeMain(screen); });

    if (hdr != ovra_.hdrStates().end()) {
        MenuAction* row = rows_[HdrRow];
        row->setTitle(hdr->second ? QStringLiteral("Disable HDR Mode") : QStringLiteral("Enable HDR Mode"));
        row->setAction([ovra, screen] { ovra->toggleHDR(screen); });
    }

    rows_[InformationRow]->setAction([ovra, screen] {
        if (ovra->showInfo)
            ovra->showInfo(screen);
    });
}

} // namespace vantile
