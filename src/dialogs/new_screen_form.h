#pragma once

#include "display/model.h"
#include "ui/coalesced_update.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vantile {

class OvraState;

// The form that creates a virtual screen: a name, a logical size typed or picked from common
// sizes, HiDPI, extending the desktop or mirroring onto a physical display, and reconnection
// at launch. Opened for a target display, it prefills a mirrored HiDPI twin of that display.
class NewScreenForm final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::int64_t kLargestBacking = 8192;

    NewScreenForm(OvraState& ovra, std::function<void()> close, std::optional<OvraDisplay> target,
                  QWidget* parent = nullptr);

    // The common sizes of the size menu, in order.
    static QStringList commonSizes();
    // The backing line for the typed sizes, or nothing while either is not a whole number
    // from 1 to kLargestBacking.
    static std::optional<QString> backingText(const QString& width, const QString& height, bool hiDPI);

    // The Create button's action.
    void create();

    QLineEdit* nameField() const { return name_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QToolButton* sizesButton() const { return sizes_; }
    QCheckBox* hiDPIToggle() const { return hiDPI_; }
    QComboBox* desktopPicker() const { return desktop_; }
    QLabel* backingLabel() const { return backing_; }
    QCheckBox* reconnectToggle() const { return reconnect_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* createButton() const { return create_; }
    const QString& mirrorKey() const { return mirrorKey_; }

private:
    // One builder per area of the form, top to bottom.
    QHBoxLayout* buildHeading();
    QGridLayout* buildFields();
    QHBoxLayout* buildSizeRow();
    QToolButton* buildSizesButton();
    QLabel* buildBackingLine();
    QLabel* buildErrorLine();
    QHBoxLayout* buildButtons();
    void prefillTwin();

    void renderPicker();
    void renderBacking();
    void setError(const std::optional<QString>& text);

    QPointer<OvraState> ovra_;
    std::function<void()> close_;
    std::optional<OvraDisplay> target_;
    QString mirrorKey_; // empty: extend the desktop
    ui::CoalescedUpdate pickerUpdate_;

    QLineEdit* name_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QToolButton* sizes_ = nullptr;
    QCheckBox* hiDPI_ = nullptr;
    QComboBox* desktop_ = nullptr;
    QLabel* backing_ = nullptr;
    QCheckBox* reconnect_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* create_ = nullptr;
};

} // namespace vantile
