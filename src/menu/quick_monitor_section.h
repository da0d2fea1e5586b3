/*
 * Declares the monitor section, which keeps references to its view, the state and the block, so
 * all three must outlive it. Copying is deleted because it owns an alert connection and holds raw
 * widget pointers. The accessors expose the built widgets and the pending input pick.
 */
#pragma once

#include "display/model_picture.h"
#include "menu/quick_block.h"
#include "ui/alert.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <optional>

class QLabel;

namespace vantile {

class OvraState;
class PillSlider;
class QuickScreen;
class Spinner;

// The DDC Control and DDC Input Source sections of a monitor: its contrast and volume, and
// its inputs with a confirmation before switching.
class QuickMonitorSection {
public:
    QuickMonitorSection(QuickScreen& view, OvraState& ovra, QuickBlock& block);
    ~QuickMonitorSection();
    QuickMonitorSection(const QuickMonitorSection&) = delete;
    QuickMonitorSection& operator=(const QuickMonitorSection&) = delete;
    void render(const QuickFrame& frame);

    Spinner* extrasSpinner() const { return extrasSpinner_; }
    QLabel* extrasNote() const { return extrasNote_; }
    PillSlider* extraSlider(MonitorAdjustment adjustment) const;
    Spinner* inputsSpinner() const { return inputsSpinner_; }
    QLabel* currentInput() const { return currentInput_; }
    QLabel* inputsNote() const { return inputsNote_; }
    std::optional<std::uint16_t> selectedInput() const { return selectedInput_; }
    ui::Alert* inputAlert() const { return inputAlert_; }

private:
    void pickInput(std::uint16_t input);

    QuickScreen& view_;
    OvraState& ovra_;
    QuickBlock& block_;
    Spinner* extrasSpinner_ = nullptr;
    QLabel* extrasNote_ = nullptr;
    // Keyed by adjustment; filled once by the constructor and never changed afterwards.
    std::map<MonitorAdjustment, PillSlider*> extraSliders_;
    Spinner* inputsSpinner_ = nullptr;
    QLabel* currentInput_ = nullptr;
    QLabel* inputsNote_ = nullptr;
    // Holds a value from a pick until its alert closes.
    std::optional<std::uint16_t> selectedInput_;
    // Becomes null by itself when the alert is destroyed, which is how pickInput tells whether an
    // alert is open.
    QPointer<ui::Alert> inputAlert_;
};

} // namespace vantile
