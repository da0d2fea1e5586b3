#pragma once

// The values views show of a display's picture: brightness samples, monitor controls and
// inputs, and the colour values of the image adjustments. Plain values; the services that read
// and write them live in src/picture.

#include <QJsonObject>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantile {

namespace brightness {
// The method texts the views compare; a laptop's panel is set through its backlight device.
inline const QString kApple = QStringLiteral("laptop backlight");
inline const QString kMonitor = QStringLiteral("DDC/CI backlight");
inline const QString kSoftware = QStringLiteral("Software dimming");
inline const QString kUnavailable = QStringLiteral("Unavailable");
} // namespace brightness

// The last known brightness of a display and the method behind it; 1.0 when nothing is known.
struct BrightnessSample {
    double value = 1.0;
    QString method = brightness::kUnavailable;
    bool operator==(const BrightnessSample&) const = default;
};

// A monitor control beyond brightness; the value is its VCP code and its ticket feature.
enum class MonitorAdjustment : std::uint8_t { contrast = 0x12, volume = 0x62 };

inline constexpr std::array<MonitorAdjustment, 2> kMonitorAdjustments = {MonitorAdjustment::contrast,
                                                                         MonitorAdjustment::volume};

// The adjustment of a raw value; none for any other value.
std::optional<MonitorAdjustment> monitorAdjustment(std::uint8_t raw);

// A monitor's advertised input sources and the one it showed when they were read.
struct MonitorInputs {
    std::uint16_t current = 0;
    std::vector<std::uint16_t> choices; // never empty, no 0, no repeats, in advertised order

    bool operator==(const MonitorInputs&) const = default;

    // The name of an input value: "HDMI 1" and the like, else "Input 0x1B".
    static QString title(std::uint16_t value);
    // The current input's title, or "Reported input 0x1B" when it is not advertised.
    QString currentTitle() const;
};

// Gamma, warmth and contrast of one display.
struct OvraColorValues {
    double gamma = 1;
    double warmth = 0;
    double contrast = 1;

    bool operator==(const OvraColorValues&) const = default;

    static OvraColorValues neutral() { return {}; }
    // The keys "gamma", "warmth" and "contrast", in this order.
    QJsonObject encode() const;
    // All three keys are required numbers; throws std::invalid_argument otherwise.
    static OvraColorValues decode(const QJsonObject& object);
};

} // namespace vantile
