/*
 * Builds each DisplayBrightnessError from its kind and a sentence translated in the
 * "DisplayBrightnessError" context. Only readback errors also keep what the change went through,
 * so callers can read it back through through().
 */
#include "picture/display_brightness_error.h"

#include <QCoreApplication>

namespace vantile {
namespace {

// The English text is the translation source, so QCoreApplication::translate returns it unchanged
// when no translation is installed.
QString sentence(const char* text)
{
    return QCoreApplication::translate("DisplayBrightnessError", text);
}

} // namespace

DisplayBrightnessError DisplayBrightnessError::hardwareReadback(const QString& through, const QString& display)
{
    // With no display name the sentence uses a general subject. For example,
    // hardwareReadback("DDC/CI") gives "The display could not confirm the change through DDC/CI."
    if (display.isEmpty())
        return {Kind::hardwareReadback, sentence("The display could not confirm the change through %1.").arg(through),
                through};
    return {Kind::hardwareReadback, sentence("%1 could not confirm the change through %2.").arg(display, through), through};
}

DisplayBrightnessError DisplayBrightnessError::disconnected()
{
    return {Kind::disconnected, sentence("The selected display disconnected.")};
}

DisplayBrightnessError DisplayBrightnessError::invalidValue()
{
    return {Kind::invalidValue, sentence("Choose a value between 0% and 100%.")};
}

DisplayBrightnessError DisplayBrightnessError::noIndependentScreen()
{
    return {Kind::noIndependentScreen, sentence("Software dimming requires a display with its own desktop.")};
}

DisplayBrightnessError DisplayBrightnessError::inputNotListed()
{
    return {Kind::inputNotListed, sentence("The display did not advertise that input.")};
}

DisplayBrightnessError DisplayBrightnessError::inputRequestFailed()
{
    return {Kind::inputRequestFailed, sentence("The monitor could not accept the input change.")};
}

} // namespace vantile
