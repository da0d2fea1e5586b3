/*
 * Turns the OutputDevice records of one snapshot into display answers: which outputs are online,
 * which is main, bounds in points, names, stable UUIDs and mode lists. Modes are handed out as
 * DisplayMode objects whose ioModeID encodes the device mode's index and the scale it is shown at,
 * and resolveMode reverses that into a ModeChoice, falling back to a matching timing when the
 * index no longer fits.
 */
#include "platform/kde/output_snapshot.h"

#include "platform/same_rate.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace vantile::platform::kde {
namespace {

// Namespace of the name-based UUIDs given to outputs, so that one monitor on one connector
// keeps its UUID across sessions.
const QUuid kOutputNamespace{"0b5e8f7a-2c4d-4e61-9f3a-7d18c6b2e945"};

// Mode identifiers: the device mode's index times four plus what scale it is shown at.
constexpr int kAtOne = 0;
// Example: index 3 shown at scale 2 gets id 13, read back as 13 / 4 = 3 and 13 % 4 = 1;
// kAtOwnScale covers any other scale, such as 1.5.
constexpr int kAtTwo = 1;
constexpr int kAtOwnScale = 2;

// A doubled scale leaves at least this many points, as compositors require of a scale.
constexpr int kLeastPointsWide = 800;
constexpr int kLeastPointsHigh = 480;

bool sameScale(double a, double b) { return std::fabs(a - b) < 1e-6; }

// Rounds to nearest: 2560 pixels at scale 1.5 give 1707 points.
int points(int pixels, double scale) { return int(std::lround(pixels / scale)); }

ModeRef handOut(DisplayID display, const OutputMode& m, int index, int variant, double scale)
{
    auto mode = std::make_shared<DisplayMode>();
    mode->display = display;
    mode->ioModeID = std::int32_t(index * 4 + variant);
    mode->ioFlags = modeflags::kValid | modeflags::kSafe | (m.preferred ? modeflags::kDefault : 0);
    mode->width = points(m.width, scale);
    mode->height = points(m.height, scale);
    mode->pixelWidth = m.width;
    mode->pixelHeight = m.height;
    // Divided by 1000, so a refresh of 59940 becomes 59.94.
    mode->refreshRate = m.refresh / 1000.0;
    mode->usableForDesktop = true;
    return mode;
}

bool doubles(const OutputMode& m)
{
    // Example: 1920x1080 halves to 960x540 and is also offered at scale 2; 1280x800 halves to 640
    // wide and is not.
    return m.width % 2 == 0 && m.height % 2 == 0 && m.width / 2 >= kLeastPointsWide && m.height / 2 >= kLeastPointsHigh;
}

} // namespace

const OutputDevice* OutputSnapshot::device(DisplayID id) const
{
    for (const OutputDevice& d : devices)
        if (d.id == id)
            return &d;
    return nullptr;
}

const OutputDevice* OutputSnapshot::online(DisplayID id) const
{
    const OutputDevice* d = device(id);
    // Online means enabled with a current mode inside the list; a device whose current mode was
    // removed is offline.
    return d && d->enabled && d->currentMode >= 0 && d->currentMode < int(d->modes.size()) ? d : nullptr;
}

std::vector<DisplayID> OutputSnapshot::onlineIds() const
{
    std::vector<DisplayID> ids;
    for (const OutputDevice& d : devices)
        if (online(d.id))
            ids.push_back(d.id);
    return ids;
}

DisplayID OutputSnapshot::mainDisplay() const
{
    // The first online output in the compositor's order wins; otherwise the first online device,
    // and 0 when none is online.
    for (const std::string& name : order)
        for (const OutputDevice& d : devices)
            if (d.name == name && online(d.id))
                return d.id;
    const std::vector<DisplayID> ids = onlineIds();
    return ids.empty() ? 0 : ids.front();
}

Rect OutputSnapshot::area(const OutputDevice& d) const
{
    // Without a usable mode or scale the area keeps its position but has no size.
    if (d.currentMode < 0 || d.currentMode >= int(d.modes.size()) || d.scale <= 0)
        return Rect{double(d.x), double(d.y), 0, 0};
    const OutputMode& m = d.modes[std::size_t(d.currentMode)];
    // Odd transforms are the quarter and three-quarter turns, flipped or not, which swap the
    // sides; e.g. 3840x2160 at scale 2 turned once is 1080x1920 points.
    const bool turned = d.transform % 2 == 1;
    const int w = turned ? m.height : m.width;
    const int h = turned ? m.width : m.height;
    return Rect{double(d.x), double(d.y), double(points(w, d.scale)), double(points(h, d.scale))};
}

Rect OutputSnapshot::globalBounds(DisplayID id) const
{
    const OutputDevice* d = device(id);
    if (!d)
        return Rect{};
    Rect r = area(*d);
    // Shifted so the main display's origin is 0,0; e.g. a main at (1920, 0) puts an output at (0,
    // 0) at x -1920. Without an online main the bounds stay in compositor space.
    if (const OutputDevice* main = online(mainDisplay())) {
        r.x -= main->x;
        r.y -= main->y;
    }
    return r;
}

// Flipped transforms 4 to 7 count like their unflipped turns.
double OutputSnapshot::rotation(const OutputDevice& d) const { return 90.0 * (d.transform % 4); }

std::string OutputSnapshot::screenName(const OutputDevice& d) const
{
    // The EDID's display name comes first, then the compositor's model, then the connector name.
    if (auto facts = readEdid(d.edid); facts && !facts->name.empty())
        return facts->name;
    if (!d.model.empty())
        return d.model;
    return d.name;
}

std::optional<std::string> OutputSnapshot::uuid(const OutputDevice& d) const
{
    // The connector's name joins the identity so that two monitors alike stay apart.
    QByteArray seed;
    // Full EDID bytes tell the monitor best; make, model and serial follow, each after a NUL so
    // the parts cannot run together.
    if (readEdid(d.edid)) {
        seed = QByteArray(reinterpret_cast<const char*>(d.edid.data()), qsizetype(d.edid.size()));
    } else if (!d.make.empty() || !d.model.empty() || !d.serialNumber.empty()) {
        seed = QByteArray("make-model-serial");
        for (const std::string* part : {&d.make, &d.model, &d.serialNumber}) {
            seed.append('\0');
            seed.append(part->c_str());
        }
    } else if (!d.name.empty()) {
        // Without anything that tells the monitor, the connector alone.
        seed = QByteArray("connector");
    } else {
        return std::nullopt;
    }
    seed.append('\0');
    seed.append(d.name.c_str());
    // A name-based version 5 UUID, uppercased without braces, so the same seed always gives the
    // same string.
    return QUuid::createUuidV5(kOutputNamespace, seed).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool OutputSnapshot::builtIn(const OutputDevice& d) const
{
    // rfind at position 0 is a prefix test: eDP-1 counts as built in, DP-1 does not.
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (d.name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

ModeRef OutputSnapshot::currentMode(DisplayID id) const
{
    const OutputDevice* d = online(id);
    if (!d)
        return nullptr;
    const int index = d->currentMode;
    // Example: scale 1.25 gives kAtOwnScale, so the id reads index * 4 + 2.
    const int variant = sameScale(d->scale, 1) ? kAtOne : sameScale(d->scale, 2) ? kAtTwo : kAtOwnScale;
    return handOut(id, d->modes[std::size_t(index)], index, variant, d->scale);
}

std::vector<ModeRef> OutputSnapshot::allModes(DisplayID id) const
{
    std::vector<ModeRef> list;
    const OutputDevice* d = online(id);
    if (!d)
        return list;
    for (std::size_t i = 0; i < d->modes.size(); ++i) {
        const OutputMode& m = d->modes[i];
        list.push_back(handOut(id, m, int(i), kAtOne, 1));
        if (doubles(m))
            list.push_back(handOut(id, m, int(i), kAtTwo, 2));
    }
    // A scale other than 1 or 2 is added once so the current mode appears in the list; currentMode
    // cannot be null here because online passed above.
    if (ModeRef current = currentMode(id); current->ioModeID % 4 == kAtOwnScale)
        list.push_back(current);
    return list;
}

// None when the points are not positive, when no device mode has the same pixel size and refresh,
// or when the points disagree with the scale chosen.
std::optional<ModeChoice> resolveMode(const OutputDevice& device, const DisplayMode& mode)
{
    if (mode.width <= 0 || mode.height <= 0)
        return std::nullopt;
    auto fits = [&](const OutputMode& m) {
        return m.width == mode.pixelWidth && m.height == mode.pixelHeight
            && sameRate(m.refresh / 1000.0, mode.refreshRate, kSameTimingRate);
    };
    // The same index where the device still has that mode there; else the same timing elsewhere.
    int index = mode.ioModeID / 4;
    // An index out of range or one now holding another timing falls back to the first fitting
    // mode.
    if (index < 0 || index >= int(device.modes.size()) || !fits(device.modes[std::size_t(index)])) {
        const auto it = std::find_if(device.modes.begin(), device.modes.end(), fits);
        if (it == device.modes.end())
            return std::nullopt;
        index = int(it - device.modes.begin());
    }
    double scale = 1;
    switch (mode.ioModeID % 4) {
    case kAtOne:
        break;
    case kAtTwo:
        scale = 2;
        break;
    default:
        // A scale of its own is the device's present one while the points still agree with it.
        scale = double(mode.pixelWidth) / mode.width;
        if (points(mode.pixelWidth, device.scale) == mode.width && points(mode.pixelHeight, device.scale) == mode.height)
            scale = device.scale;
        break;
    }
    // Example: a kAtTwo mode claiming 1000 points for 1920 pixels is refused, since scale 2 gives
    // 960.
    if (points(mode.pixelWidth, scale) != mode.width || points(mode.pixelHeight, scale) != mode.height)
        return std::nullopt;
    return ModeChoice{index, scale};
}

} // namespace vantile::platform::kde
