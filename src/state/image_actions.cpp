#include "state/ovra_state.h"

#include <utility>

namespace vantile {

std::optional<OvraColorValues> OvraState::readImageValues(const OvraDisplay& display)
{
    if (!images_.individual(display.id, display.key) || display.mirrorSource)
        return std::nullopt;
    QuartzCurves tables;
    try {
        tables = QuartzCurves::reading(display.id);
    } catch (const AdjustmentError&) {
        return std::nullopt;
    }
    if (const std::optional<ColorEdit> edit = images_.ownedEdit(display.id, display.key, tables))
        return edit->values;
    return OvraColorValues::neutral();
}

void OvraState::readImageDetails(const OvraDisplay& display)
{
    ImageValues values = imageValues_;
    if (const std::optional<OvraColorValues> read = readImageValues(display))
        values[display.id] = *read;
    else
        values.erase(display.id);
    setImageValues(std::move(values));

    HdrStates hdr = hdrStates_;
    if (const std::optional<bool> enabled = images_.hdrEnabled(display))
        hdr[display.id] = *enabled;
    else
        hdr.erase(display.id);
    setHdrStates(std::move(hdr));
}

void OvraState::setColors(const OvraColorValues& values, const OvraDisplay& display)
{
    try {
        images_.apply(values, display);
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    ImageValues published = imageValues_;
    if (const std::optional<OvraColorValues> read = readImageValues(display))
        published[display.id] = *read;
    else
        published.erase(display.id);
    setImageValues(std::move(published));
}

void OvraState::toggleHDR(const OvraDisplay& display)
{
    const std::optional<bool> enabled = images_.hdrEnabled(display);
    if (!enabled)
        return;
    // The task is neither stored nor cancelled here, so it may outlive the state: it touches
    // nothing and reports nothing once the state is gone or shutting down.
    auto body = [this, guard = lifetime_.guard(), display, wanted = !*enabled]() -> async::Task<> {
        if (!guard || shuttingDown_)
            co_return;
        std::optional<QString> failure;
        try {
            co_await images_.setHDR(wanted, display);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (!guard || shuttingDown_)
            co_return;
        if (failure) {
            report(*failure);
            co_return;
        }
        readAdvanced(display);
    };
    async::spawn(std::move(body));
}

} // namespace vantile
