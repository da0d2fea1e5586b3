/*
 * Serves a display's mode table through the window-server interface: the count, one entry's
 * encoded description and the current entry number. Each is read from the view after its SimCall
 * proceeds. Setting a mode is passed on to the configurator that SimPlatform attached.
 */
#include "platform/sim/sim_platform.h"

#include "platform/sim/configuration_sim.h"

namespace vantile::platform::sim {

void SimWindowServerModes::numberOfModes(DisplayID id, std::int32_t* count)
{
    const SimCall call(world_, "tableCount", id);
    if (!call.proceeds())
        return;
    const View::Shown* s = onlineDisplay(world_.view(), id);
    if (s && s->display.table && count)
        *count = std::int32_t(s->display.table->entries.size());
}

void SimWindowServerModes::modeDescription(DisplayID id, std::int32_t index, std::uint8_t* buffer, std::int32_t length)
{
    // This call is keyed by the index rather than the display.
    const SimCall call(world_, "tableEntry", index);
    if (!call.proceeds() || !buffer || length <= 0)
        return;
    const View::Shown* s = onlineDisplay(world_.view(), id);
    // A negative or out-of-range index, an offline display or a missing table leaves buffer
    // untouched.
    if (!s || !s->display.table || index < 0 || std::size_t(index) >= s->display.table->entries.size())
        return;
    encodeDescription(s->display.table->entries[std::size_t(index)], buffer, length);
}

std::int32_t SimWindowServerModes::currentModeNumber(DisplayID id, std::int32_t* number)
{
    const SimCall call(world_, "tableCurrent", id);
    if (!call.proceeds())
        return call.answer(kFailure);
    const View::Shown* s = onlineDisplay(world_.view(), id);
    if (!s)
        return kIllegalArgument;
    auto current = currentTableNumber(*s);
    // kFailure means no table number could be worked out for the display.
    if (!current)
        return kFailure;
    if (number)
        *number = *current;
    return kSuccess;
}

std::int32_t SimWindowServerModes::configureMode(ConfigRef config, DisplayID display, std::int32_t number)
{
    // No SimCall is opened here; the configurator decides the outcome.
    if (!configurator_)
        return kNotImplemented;
    return configurator_->configureTableMode(config, display, number);
}

} // namespace vantile::platform::sim
