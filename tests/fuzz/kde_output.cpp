// The values a KDE Plasma compositor sends about its output devices, as the connection stores
// them, and what the platform and its guardian make of them.
#include "fuzz_check.h"

#include "platform/kde/kde_guardian.h"
#include "platform/kde/output_snapshot.h"

#include <algorithm>
#include <cmath>

using namespace vantile::platform;
using namespace vantile::platform::kde;

namespace {

OutputSnapshot snapshotOf(vantile::fuzz::Bytes& in)
{
    OutputSnapshot s;
    for (auto n = in.between(0, 4); n > 0; --n) {
        OutputDevice d;
        d.id = DisplayID(s.devices.size() + 1); // the registry's names are unique
        d.name = in.text(8);
        d.make = in.text(8);
        d.model = in.text(8);
        d.serialNumber = in.text(8);
        d.enabled = in.flag();
        d.x = in.number<std::int32_t>();
        d.y = in.number<std::int32_t>();
        d.physicalWidth = in.number<std::int32_t>();
        d.physicalHeight = in.number<std::int32_t>();
        d.transform = in.number<std::int32_t>();
        d.scale = in.number<std::int32_t>() / 256.0; // wl_fixed
        for (auto m = in.between(0, 4); m > 0; --m)
            d.modes.push_back({in.number<std::int32_t>(), in.number<std::int32_t>(), in.number<std::int32_t>(), in.flag()});
        d.currentMode = int(in.between(-1, 4));
        s.devices.push_back(std::move(d));
    }
    for (auto n = in.between(0, 4); n > 0; --n)
        s.order.push_back(in.text(8));
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantile::fuzz::Bytes in(data, size);
    const OutputSnapshot s = snapshotOf(in);
    const std::vector<DisplayID> online = s.onlineIds();
    const DisplayID main = s.mainDisplay();
    FUZZ_CHECK(online.empty() ? main == 0 : std::find(online.begin(), online.end(), main) != online.end());
    std::map<DisplayID, HeldOutput> held;
    for (const OutputDevice& d : s.devices) {
        (void)s.area(d);
        (void)s.globalBounds(d.id);
        (void)s.screenName(d);
        (void)s.uuid(d);
        (void)s.builtIn(d);
        FUZZ_CHECK(std::isfinite(s.rotation(d)));
        // Every mode handed out stands for a mode the device has (one of no size cannot be
        // chosen, and is refused when it is).
        for (const ModeRef& mode : s.allModes(d.id)) {
            if (mode->width <= 0 || mode->height <= 0)
                continue;
            const std::optional<ModeChoice> choice = resolveMode(d, *mode);
            FUZZ_CHECK(choice && choice->mode >= 0 && std::size_t(choice->mode) < d.modes.size());
        }
        if (const ModeRef current = s.currentMode(d.id); current && current->width > 0 && current->height > 0) {
            const std::optional<ModeChoice> choice = resolveMode(*s.device(d.id), *current);
            FUZZ_CHECK(choice && choice->mode >= 0 && std::size_t(choice->mode) < s.device(d.id)->modes.size());
        }
        if (std::optional<HeldOutput> h = heldState(s, d.id))
            held[d.id] = *h;
    }
    // Restoring onto the state that was held changes nothing.
    std::optional<std::vector<DisplayID>> order;
    const std::map<DisplayID, OutputSettings> settings = restoring(s, held, &order);
    FUZZ_CHECK(settings.empty());
    (void)orderAfter(s, settings, main);
    return 0;
}
