#pragma once

#include <QString>

#include <stdexcept>

namespace vantile {

// The error of a brightness, adjustment or input operation; what() is the sentence shown.
// Superseded and cancelled operations throw async::CancellationError instead, never shown.
class DisplayBrightnessError : public std::runtime_error {
public:
    enum class Kind { hardwareReadback, disconnected, invalidValue, noIndependentScreen, inputNotListed, inputRequestFailed };

    // `through` is brightness::kApple or "DDC/CI"; `display` names the display where it is known.
    static DisplayBrightnessError hardwareReadback(const QString& through, const QString& display = {});
    static DisplayBrightnessError disconnected();
    static DisplayBrightnessError invalidValue();
    static DisplayBrightnessError noIndependentScreen();
    static DisplayBrightnessError inputNotListed();
    static DisplayBrightnessError inputRequestFailed();

    Kind kind() const { return kind_; }
    // What a failed readback went through.
    const QString& through() const { return through_; }
    QString errorDescription() const { return QString::fromUtf8(what()); }

private:
    DisplayBrightnessError(Kind kind, const QString& text, QString through = {})
        : std::runtime_error(text.toStdString()), kind_(kind), through_(std::move(through))
    {
    }
    Kind kind_;
    QString through_;
};

} // namespace vantile
