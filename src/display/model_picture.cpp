/*
 * Maps raw monitor-control bytes back to the known adjustments and turns input-source values into
 * names, with hex text for values outside the named table.
 */
#include "display/model_picture.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vantile {

std::optional<MonitorAdjustment> monitorAdjustment(std::uint8_t raw)
{
    // A raw byte is accepted only if kMonitorAdjustments lists it: 0x12 yields contrast, 0x13
    // yields none.
    for (MonitorAdjustment adjustment : kMonitorAdjustments)
        if (std::uint8_t(adjustment) == raw)
            return adjustment;
    return std::nullopt;
}

QString MonitorInputs::title(std::uint16_t value)
{
    static const char* const names[] = {"VGA 1",       "VGA 2",       "DVI 1",       "DVI 2",         "Composite 1",
                                        "Composite 2", "S-Video 1",   "S-Video 2",   "Tuner 1",       "Tuner 2",
                                        "Tuner 3",     "Component 1", "Component 2", "Component 3",   "DisplayPort 1",
                                        "DisplayPort 2", "HDMI 1",    "HDMI 2"};
    // Values 1 through 18 index the table from zero, so 17 gives names[16], "HDMI 1"; 0 and
    // anything above 18 get the hex form.
    if (value >= 1 && value <= 18)
        return QString::fromLatin1(names[value - 1]);
    return QString::asprintf("Input 0x%02X", unsigned(value));
}

QString MonitorInputs::currentTitle() const
{
    // Only a current value found among choices is named through title; otherwise the Reported
    // prefix is used, even for a value title could name.
    if (std::find(choices.begin(), choices.end(), current) != choices.end())
        return title(current);
    return QString::asprintf("Reported input 0x%02X", unsigned(current));
}

} // namespace vantile
