#include "platform/x11/randr_snapshot.h"

#include "platform/x11/x11_virtual_screens.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace vantile::platform::x11 {
namespace {

// Namespace of the name-based UUIDs given to outputs, so that one monitor on one connector
// keeps its UUID across restarts of the X server.
const QUuid kOutputNamespace{"6f1c2a5e-3b7d-4c8e-9a10-5d2e7f4b8c61"};

bool sameArea(const RandrCrtc& a, const RandrCrtc& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

double modeRate(std::uint32_t dotClock, std::uint16_t htotal, std::uint16_t vtotal, std::uint32_t flags)
{
    constexpr std::uint32_t kInterlace = 0x10;
    constexpr std::uint32_t kDoubleScan = 0x20;
    double lines = vtotal;
    if (flags & kDoubleScan)
        lines *= 2;
    if (flags & kInterlace)
        lines /= 2;
    if (htotal == 0 || lines == 0)
        return 0;
    return double(dotClock) / (double(htotal) * lines);
}

double rotationDegrees(std::uint16_t rotation)
{
    if (rotation & 2)
        return 90;
    if (rotation & 4)
        return 180;
    if (rotation & 8)
        return 270;
    return 0;
}

const RandrOutput* RandrSnapshot::output(DisplayID id) const
{
    for (const RandrOutput& o : outputs)
        if (o.id == id)
            return &o;
    return nullptr;
}

const RandrCrtc* RandrSnapshot::crtcOf(const RandrOutput& o) const
{
    auto it = crtcs.find(o.crtc);
    return it == crtcs.end() ? nullptr : &it->second;
}

const RandrOutput* RandrSnapshot::online(DisplayID id) const
{
    // What a CRTC draws to is online. The connection state is left aside: it is only as fresh
    // as the last probe, and a driver may keep an output it drives marked disconnected.
    const RandrOutput* o = output(id);
    if (!o)
        return nullptr;
    const RandrCrtc* c = crtcOf(*o);
    return c && c->mode != 0 ? o : nullptr;
}

std::vector<DisplayID> RandrSnapshot::onlineIds() const
{
    std::vector<DisplayID> ids;
    for (const RandrOutput& o : outputs)
        if (online(o.id))
            ids.push_back(o.id);
    return ids;
}

DisplayID RandrSnapshot::mainDisplay() const
{
    if (online(primary))
        return primary;
    // Without a primary output the main display is the one at the origin. A virtual screen is
    // none: RandR's primary is an output.
    DisplayID first = 0;
    for (DisplayID id : onlineIds()) {
        if (isVirtualScreen(id))
            continue;
        if (first == 0)
            first = id;
        const RandrCrtc* c = crtcOf(*output(id));
        if (c->x == 0 && c->y == 0)
            return id;
    }
    return first;
}

DisplayID RandrSnapshot::mirrorSource(DisplayID id) const
{
    const RandrOutput* o = online(id);
    if (!o)
        return 0;
    const RandrCrtc& mine = *crtcOf(*o);
    std::vector<DisplayID> group;
    for (DisplayID other : onlineIds())
        if (sameArea(*crtcOf(*output(other)), mine))
            group.push_back(other);
    if (group.size() < 2)
        return 0;
    auto inGroup = [&](DisplayID d) { return std::find(group.begin(), group.end(), d) != group.end(); };
    // A mark counts while its source still shows the group's area; one left by a layout that
    // other programs have changed since is not read.
    DisplayID source = 0;
    for (DisplayID member : group)
        if (const auto& mark = output(member)->mirrorMark; mark && mark->source != member && inGroup(mark->source)) {
            source = mark->source;
            break;
        }
    if (!source)
        source = inGroup(mainDisplay()) ? mainDisplay() : group.front();
    return source == id ? 0 : source;
}

bool RandrSnapshot::inMirrorSet(DisplayID id) const
{
    if (!online(id))
        return false;
    const RandrCrtc& mine = *crtcOf(*output(id));
    for (DisplayID other : onlineIds())
        if (other != id && sameArea(*crtcOf(*output(other)), mine))
            return true;
    return false;
}

Rect RandrSnapshot::bounds(DisplayID id) const
{
    const RandrOutput* o = online(id);
    if (!o)
        return {};
    const RandrCrtc& c = *crtcOf(*o);
    return {double(c.x), double(c.y), double(c.width), double(c.height)};
}

std::pair<int, int> RandrSnapshot::globalOrigin() const
{
    const RandrOutput* o = online(mainDisplay());
    if (!o)
        return {0, 0};
    const RandrCrtc& c = *crtcOf(*o);
    return {c.x, c.y};
}

Rect RandrSnapshot::globalBounds(DisplayID id) const
{
    Rect r = bounds(id);
    if (online(id)) {
        const auto [x, y] = globalOrigin();
        r.x -= x;
        r.y -= y;
    }
    return r;
}

std::string RandrSnapshot::screenName(const RandrOutput& o) const
{
    // A virtual screen's EDID holds only the start of its name.
    if (isVirtualScreen(o.id))
        return o.name;
    if (auto facts = readEdid(o.edid); facts && !facts->name.empty())
        return facts->name;
    return o.name;
}

std::optional<std::string> RandrSnapshot::uuid(const RandrOutput& o) const
{
    if (!readEdid(o.edid))
        return std::nullopt;
    // The connector's name joins the EDID so that two monitors with one EDID stay apart.
    QByteArray seed(reinterpret_cast<const char*>(o.edid.data()), qsizetype(o.edid.size()));
    seed.append('\0');
    seed.append(o.name.c_str());
    return QUuid::createUuidV5(kOutputNamespace, seed).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

bool RandrSnapshot::builtIn(const RandrOutput& o) const
{
    for (const char* prefix : {"eDP", "LVDS", "DSI"})
        if (o.name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

ModeRef RandrSnapshot::mode(DisplayID display, std::uint32_t modeId, bool preferred) const
{
    auto it = modes.find(modeId);
    if (it == modes.end())
        return nullptr;
    const RandrMode& m = it->second;
    auto mode = std::make_shared<DisplayMode>();
    mode->display = display;
    mode->ioModeID = std::int32_t(m.id & 0x7FFFFFFF);
    mode->ioFlags = modeflags::kValid | modeflags::kSafe | (preferred ? modeflags::kDefault : 0)
        | (m.interlaced ? modeflags::kInterlaced : 0);
    mode->width = mode->pixelWidth = m.width;
    mode->height = mode->pixelHeight = m.height;
    mode->refreshRate = m.rate;
    mode->usableForDesktop = true;
    return mode;
}

ModeRef RandrSnapshot::currentMode(DisplayID id) const
{
    const RandrOutput* o = online(id);
    if (!o)
        return nullptr;
    const std::uint32_t current = crtcOf(*o)->mode;
    const auto at = std::find(o->modes.begin(), o->modes.end(), current);
    return mode(id, current, at != o->modes.end() && at - o->modes.begin() < o->preferred);
}

std::vector<ModeRef> RandrSnapshot::allModes(DisplayID id) const
{
    std::vector<ModeRef> list;
    const RandrOutput* o = online(id);
    if (!o)
        return list;
    for (std::size_t i = 0; i < o->modes.size(); ++i)
        if (ModeRef m = mode(id, o->modes[i], int(i) < o->preferred))
            list.push_back(std::move(m));
    return list;
}

} // namespace vantile::platform::x11
