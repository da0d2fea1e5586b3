/*
 * Builds the test rig and renders the simulated I2C transcript for assertions, either timed or as
 * bare traffic.
 */
#include "ddc_rig.h"

namespace vantile::test {

Rig::Rig(sim::WorldModel model)
    : installed_(std::move(model))
{
    // The world's clock reads the rig's virtual clock, so advancing it moves simulated time.
    world().setClock([this] { return clock_.nowMs(); });
}

void Rig::editMonitor(const std::function<void(sim::SimMonitor&)>& change)
{
    // Framebuffer 1, bus 0 is where the external display's monitor sits.
    edit([&](sim::WorldModel& m) { change(*m.framebuffers.at(1).buses.at(0).monitor); });
}

std::vector<std::string> Rig::lines()
{
    std::vector<std::string> out;
    for (const auto& line : i2c().transcript())
        out.push_back(std::to_string(line.at) + " " + line.text);
    return out;
}

std::vector<std::string> Rig::traffic()
{
    std::vector<std::string> out;
    for (const auto& line : i2c().transcript())
        if (line.text != "open" && line.text != "close")
            out.push_back(line.text);
    return out;
}

} // namespace vantile::test
