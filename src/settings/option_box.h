#pragma once

#include <QString>

#include <functional>

class QCheckBox;
class QVBoxLayout;
class QWidget;

namespace vantile::settings {

// A check box that shows one option and writes it when the user turns it; showing a new value
// never writes.
class OptionBox {
public:
    OptionBox(QCheckBox* box, std::function<bool()> read, std::function<void(bool)> write);
    void show() const;
    QCheckBox* box() const { return box_; }

private:
    QCheckBox* box_;
    std::function<bool()> read_;
};

// The column layout of an option page, without margins.
QVBoxLayout* pageColumn(QWidget* page);
// A check box in the options' text style that assistive technology toggles like a click.
QCheckBox* optionCheckBox(const QString& title, QWidget* parent);

} // namespace vantile::settings
