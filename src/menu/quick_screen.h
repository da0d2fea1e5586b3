#pragma once

#include "display/model.h"
#include "display/model_picture.h"
#include "menu/quick_block.h"
#include "state/display_row.h"
#include "ui/alert.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vantile {

class ItemList;
class MenuAction;
class MiniSwitch;
class OvraOptions;
class OvraState;
class PillSlider;
class QuickDisplayActions;
class QuickImageSection;
class QuickMirrorSection;
class QuickModeSection;
class QuickMonitorSection;
class QuickPlacementSection;
class QuickRotationSection;
class QuickStreamSection;
class Spinner;

namespace ui {
class ClickableRow;
class OneLineLabel;
class SymbolView;
} // namespace ui

// Two modes match when their sizes are equal and their rates differ by less than 0.005 Hz.
bool modesMatch(const OvraMode& a, const OvraMode& b);

// The resolution slider over a list of modes (ascending): the index of the current mode (0
// when it is not listed), the scale max(n, 2) - 1, and the mode a position picks.
int resolutionPosition(const std::vector<OvraMode>& list, const OvraMode& current);
int resolutionScale(std::size_t count);
std::size_t resolutionPick(double position, std::size_t count);
QString resolutionLeftText(const std::vector<OvraMode>& list, std::optional<int> defaultWidth, double position);
QString resolutionRightText(const std::vector<OvraMode>& list, const OvraMode& current, double position);

// "1920 × 1080": a mode's logical size.
QString modeSizeText(const OvraMode& mode);

// A reported rotation to the nearest whole degree, for the rotation section's check mark.
int wholeDegrees(double degrees);

// The mode of the same size with the other HiDPI kind at (within 0.01 Hz) the current rate.
std::optional<OvraMode> hidpiCounterpart(const OvraDisplay& screen);

// One display's section of the menu panel: the header, the sliders, the expanded block and
// the chevron. Built once per display and updated in place on every render; all it shows
// comes from the state's row for the display, and every change goes to the state. Each area
// of the expanded block is a section class of its own (quick_*_section.h).
class QuickScreen final : public QWidget, public QuickRows {
    Q_OBJECT

public:
    QuickScreen(OvraState& ovra, OvraOptions& options, QWidget* parent = nullptr);
    ~QuickScreen() override;

    // Shows the display as listed now.
    void render(const OvraDisplay& screen);

    const OvraDisplay& screen() const { return screen_; }
    std::optional<QuickSection> section() const { return section_; }
    // What a section row does when pressed.
    void pressSection(QuickSection section);

    ui::ClickableRow* headerButton() const { return headerButton_; }
    ui::OneLineLabel* nameLabel() const { return name_; }
    ui::SymbolView* kindIcon() const { return kindIcon_; }
    ui::SymbolView* mainMark() const { return mainMark_; }
    ui::SymbolView* mirrorMark() const { return mirrorMark_; }
    MiniSwitch* disconnectSwitch() const { return disconnect_; }
    // The disconnect alert while it shows.
    ui::Alert* disconnectAlert() const { return disconnectAlert_; }
    // Whether the display is one of the live virtual screens.
    bool isVirtual() const;
    QWidget* sliderBlock() const { return sliderBlock_; }
    PillSlider* brightnessSlider() const { return brightness_; }
    PillSlider* resolutionSlider() const { return resolution_; }
    QWidget* expandedBlock() const { return expandedWrap_; }
    ui::ClickableRow* chevron() const { return chevron_; }
    ui::SymbolView* chevronSymbol() const { return chevronSymbol_; }
    // A row of the expanded block; none when its service does not exist here.
    MenuAction* row(Row row) const;
    // The content under a section row; none for a section without one here.
    QWidget* content(QuickSection section) const;
    ItemList* items(QuickSection section) const;
    // The "Relative to" pull-down buttons of the placement section, in order.
    std::vector<QToolButton*> placementButtons() const;
    // The image controls: gamma, warmth and software contrast, and the reset button.
    PillSlider* gammaSlider() const;
    PillSlider* warmthSlider() const;
    PillSlider* contrastSlider() const;
    QPushButton* resetImageButton() const;
    QLabel* streamNote() const;
    // The monitor controls: the spinner while they are read, the note when there are none,
    // and a slider per control.
    Spinner* extrasSpinner() const;
    QLabel* extrasNote() const;
    PillSlider* extraSlider(MonitorAdjustment adjustment) const;
    // The monitor inputs: the spinner while they are read, the current input, the note.
    Spinner* inputsSpinner() const;
    QLabel* currentInput() const;
    QLabel* inputsNote() const;
    // The input picked in the list; while set, the input-switch alert shows.
    std::optional<std::uint16_t> selectedInput() const;
    ui::Alert* inputAlert() const;

signals:
    // The section's height may have changed without a published change (a section opened).
    void heightChanged();

private:
    void buildHeader(QVBoxLayout* column);
    void buildSliders(QVBoxLayout* column);
    void buildExpanded(QVBoxLayout* column);
    void askDisconnect();
    void renderHeader();
    void renderSliders();
    void renderExpanded();

    OvraState& ovra_;
    OvraOptions& options_;
    OvraDisplay screen_;
    // The state's values for the display, as of the last render.
    DisplayRow row_;
    std::vector<OvraDisplay> others_;
    std::optional<QuickSection> section_;

    ui::ClickableRow* headerButton_ = nullptr;
    ui::SymbolView* kindIcon_ = nullptr;
    ui::OneLineLabel* name_ = nullptr;
    ui::SymbolView* mainMark_ = nullptr;
    ui::SymbolView* mirrorMark_ = nullptr;
    MiniSwitch* disconnect_ = nullptr;
    QPointer<ui::Alert> disconnectAlert_;
    QWidget* sliderBlock_ = nullptr;
    PillSlider* brightness_ = nullptr;
    PillSlider* resolution_ = nullptr;
    QWidget* expandedWrap_ = nullptr;
    ui::ClickableRow* chevron_ = nullptr;
    ui::SymbolView* chevronSymbol_ = nullptr;

    // The expanded block and its sections, in their order.
    std::unique_ptr<QuickBlock> block_;
    std::unique_ptr<QuickModeSection> modes_;
    std::unique_ptr<QuickMirrorSection> mirror_;
    std::unique_ptr<QuickStreamSection> stream_;
    std::unique_ptr<QuickPlacementSection> placement_;
    std::unique_ptr<QuickRotationSection> rotation_;
    std::unique_ptr<QuickImageSection> image_;
    std::unique_ptr<QuickMonitorSection> monitor_;
    std::unique_ptr<QuickDisplayActions> actions_;
};

} // namespace vantile
