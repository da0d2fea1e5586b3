#include "platform/sim/sim_platform.h"

#include "platform/same_rate.h"
#include "platform/sim/private_names.h"

#include <cmath>
#include <cstring>

namespace vantile::platform::sim {

const View::Shown* onlineDisplay(const View& view, DisplayID id)
{
    const View::Shown* s = view.find(id);
    return s && s->display.online && s->display.enabled ? s : nullptr;
}

DisplayID shownMainDisplay(const View& view)
{
    // The main display is the one at the origin of the global space.
    DisplayID first = 0;
    for (const View::Shown& s : view.displays) {
        if (!s.display.online || !s.display.enabled)
            continue;
        if (first == 0)
            first = s.display.id;
        if (s.display.active && s.display.mirrorSource == 0 && s.display.origin == Point{0, 0})
            return s.display.id;
    }
    return first;
}

static DisplayID liveMirrorSource(const View& view, const View::Shown& s)
{
    DisplayID source = s.display.mirrorSource;
    return source != 0 && source != s.display.id && onlineDisplay(view, source) ? source : 0;
}

Rect shownBounds(const View& view, const View::Shown& s)
{
    if (!s.display.online || !s.display.enabled)
        return {};
    Point origin = s.display.origin;
    if (DisplayID source = liveMirrorSource(view, s))
        origin = view.find(source)->display.origin;
    double w = s.current ? s.current->width : 0;
    double h = s.current ? s.current->height : 0;
    double turn = std::fmod(std::fabs(s.display.rotation), 180.0);
    if (turn == 90.0)
        std::swap(w, h);
    return {origin.x, origin.y, w, h};
}

std::optional<std::int32_t> currentTableNumber(const View::Shown& s)
{
    if (!s.display.table)
        return std::nullopt;
    if (s.display.nativeMode)
        return s.display.nativeMode;
    if (s.display.table->current)
        return s.display.table->current;
    if (!s.current)
        return std::nullopt;
    const DisplayMode& m = *s.current;
    for (const TableEntry& e : s.display.table->entries) {
        double scale = e.scale;
        if (double(e.width) == m.width && double(e.height) == m.height && e.width * scale == m.pixelWidth
            && e.height * scale == m.pixelHeight && sameRate(e.hz, m.refreshRate, kSameRoundedRate))
            return e.number;
    }
    return std::nullopt;
}

void encodeDescription(const TableEntry& e, std::uint8_t* buffer, std::int32_t length)
{
    std::uint8_t scratch[WindowServerModes::kDescriptionLength];
    bool whole = length >= WindowServerModes::kDescriptionLength;
    std::uint8_t* record = whole ? buffer : scratch;
    std::memset(record, 0, WindowServerModes::kDescriptionLength);
    auto put32 = [&](int offset, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            record[offset + i] = std::uint8_t(v >> (8 * i));
    };
    put32(0, std::uint32_t(e.number));
    put32(4, e.flags);
    put32(8, e.width);
    put32(12, e.height);
    put32(188, std::uint32_t(std::llround(e.hz * 65536.0)));
    std::uint32_t scaleBits = 0;
    float scale = e.scale;
    std::memcpy(&scaleBits, &scale, sizeof scaleBits);
    put32(208, scaleBits);
    if (!whole)
        std::memcpy(buffer, record, std::size_t(length));
}

// ---- display services ----

DisplayID SimDisplayServices::mainDisplay()
{
    const SimCall call(world_, "mainDisplay");
    if (call.broken())
        return 0;
    return shownMainDisplay(world_.view());
}

std::int32_t SimDisplayServices::onlineDisplays(std::uint32_t capacity, DisplayID* ids, std::uint32_t* count)
{
    const SimCall call(world_, "onlineDisplays", capacity);
    if (!call.proceeds())
        return call.answer(kFailure);
    std::uint32_t n = 0;
    for (const View::Shown& s : world_.view().displays) {
        if (!s.display.online || !s.display.enabled)
            continue;
        if (ids && capacity > 0) {
            if (n == capacity)
                break;
            ids[n] = s.display.id;
        }
        ++n;
    }
    if (count)
        *count = n;
    return kSuccess;
}

#define VANTILE_SIM_QUERY(name, fallback, expr)                                                                         \
    {                                                                                                                  \
        const SimCall call(world_, name, id);                                                                          \
        if (call.broken())                                                                                             \
            return fallback;                                                                                           \
        const View& view = world_.view();                                                                              \
        const View::Shown* s = onlineDisplay(view, id);                                                                \
        if (!s)                                                                                                        \
            return fallback;                                                                                           \
        (void)view;                                                                                                    \
        return expr;                                                                                                   \
    }

bool SimDisplayServices::isOnline(DisplayID id) VANTILE_SIM_QUERY("isOnline", false, true)
bool SimDisplayServices::isActive(DisplayID id) VANTILE_SIM_QUERY("isActive", false, s->display.active)
bool SimDisplayServices::isBuiltin(DisplayID id) VANTILE_SIM_QUERY("isBuiltin", false, s->display.builtIn)
bool SimDisplayServices::isMain(DisplayID id) VANTILE_SIM_QUERY("isMain", false, shownMainDisplay(view) == id)
std::uint32_t SimDisplayServices::vendorNumber(DisplayID id) VANTILE_SIM_QUERY("vendorNumber", 0u, s->display.vendor)
std::uint32_t SimDisplayServices::modelNumber(DisplayID id) VANTILE_SIM_QUERY("modelNumber", 0u, s->display.model)
std::uint32_t SimDisplayServices::serialNumber(DisplayID id) VANTILE_SIM_QUERY("serialNumber", 0u, s->display.serial)
DisplayID SimDisplayServices::mirrorSource(DisplayID id) VANTILE_SIM_QUERY("mirrorSource", 0u, liveMirrorSource(view, *s))
Rect SimDisplayServices::bounds(DisplayID id) VANTILE_SIM_QUERY("bounds", Rect{}, shownBounds(view, *s))
double SimDisplayServices::rotation(DisplayID id) VANTILE_SIM_QUERY("rotation", 0.0, s->display.rotation)
Size SimDisplayServices::screenSize(DisplayID id) VANTILE_SIM_QUERY("screenSize", Size{}, s->display.physicalSize)
std::optional<std::string> SimDisplayServices::uuid(DisplayID id)
    VANTILE_SIM_QUERY("uuid", std::optional<std::string>{}, s->display.uuid)
ModeRef SimDisplayServices::currentMode(DisplayID id) VANTILE_SIM_QUERY("currentMode", ModeRef{}, s->current)

bool SimDisplayServices::isInMirrorSet(DisplayID id)
{
    const SimCall call(world_, "isInMirrorSet", id);
    if (call.broken())
        return false;
    const View& view = world_.view();
    const View::Shown* s = onlineDisplay(view, id);
    if (!s)
        return false;
    if (liveMirrorSource(view, *s))
        return true;
    for (const View::Shown& other : view.displays)
        if (onlineDisplay(view, other.display.id) && liveMirrorSource(view, other) == id)
            return true;
    return false;
}

DisplayID SimDisplayServices::displayForUuid(const std::string& uuid)
{
    const SimCall call(world_, "displayForUuid");
    if (call.broken())
        return 0;
    for (const View::Shown& s : world_.view().displays)
        if (s.display.uuid && *s.display.uuid == uuid)
            return s.display.id;
    return 0;
}

std::optional<std::vector<ModeRef>> SimDisplayServices::allModes(DisplayID id, bool duplicateLowResolution)
{
    const SimCall call(world_, "allModes", id);
    if (!call.proceeds())
        return std::nullopt;
    const View::Shown* s = onlineDisplay(world_.view(), id);
    if (!s)
        return std::nullopt;
    std::vector<ModeRef> modes;
    modes.reserve(s->modes.size());
    for (std::size_t i = 0; i < s->modes.size(); ++i)
        if (duplicateLowResolution || !s->display.modes[i].lowResolutionDuplicate)
            modes.push_back(s->modes[i]);
    return modes;
}

// ---- window server mode table ----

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
    const SimCall call(world_, "tableEntry", index);
    if (!call.proceeds() || !buffer || length <= 0)
        return;
    const View::Shown* s = onlineDisplay(world_.view(), id);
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
    if (!current)
        return kFailure;
    if (number)
        *number = *current;
    return kSuccess;
}

// ---- private names ----

bool SimPrivateNames::openLibrary(const std::string& path)
{
    const SimCall call(world_, "openLibrary");
    return providedNames().contains(path) && !world_.base().missing.contains(path);
}

bool SimPrivateNames::lookup(const std::string& name)
{
    const SimCall call(world_, "lookup");
    return providedNames().contains(name) && !world_.base().missing.contains(name);
}

// ---- screens ----

std::vector<ScreenInfo> SimScreenDirectory::screens()
{
    const SimCall call(world_, "screens");
    if (call.broken())
        return {};
    if (const auto& explicitScreens = world_.base().screens)
        return *explicitScreens;
    // One screen per independent active display, as the window system shows them.
    std::vector<ScreenInfo> list;
    const View& view = world_.view();
    for (const View::Shown& s : view.displays)
        if (onlineDisplay(view, s.display.id) && s.display.active && !liveMirrorSource(view, s) && s.display.screenName)
            list.push_back({double(s.display.id), s.display.screenName.value_or("")});
    return list;
}

Value SimScreenDirectory::colorDeviceDescription(const std::string& uuid)
{
    const SimCall call(world_, "colorDeviceDescription");
    if (call.broken())
        return std::monostate{};
    for (const View::Shown& s : world_.view().displays)
        if (s.display.uuid && *s.display.uuid == uuid)
            return s.display.profileName;
    return std::monostate{};
}

SimPlatform::SimPlatform(std::shared_ptr<World> world)
    : world_(std::move(world))
    , displays_(*world_)
    , windowServer_(*world_)
    , privateNames_(*world_)
    , screens_(*world_)
    , configurator_(*world_)
    , framebufferI2C_(*world_)
    , backlight_(*world_)
    , panelRotation_(*world_)
    , displayInformation_(*world_)
    , displayEnabling_(configurator_)
    , desktopScreens_(*world_)
    , transferTables_(*world_)
    , hdrSwitch_(*world_)
    , screenCapture_(*world_)
    , virtualDisplays_(world_)
{
    windowServer_.attach(configurator_);
}

} // namespace vantile::platform::sim
