/*
 * Answers queries over one snapshot of the compositor's monitors and logical monitors. It derives
 * stable DisplayIDs from connector names and treats a monitor as online when it is in a logical
 * monitor and has a current mode. On top of that it finds the main display and mirror sources, and
 * gives sizes in logical or physical pixels and positions relative to the main display. It also
 * builds identity numbers and name-based UUIDs, and DisplayMode records whose integer ids pack a
 * mode's index with its scale. identify must run before any lookup by DisplayID.
 */
#include "platform/gnome/mutter_state.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace vantile::platform::gnome {
namespace {

// Namespace of the name-based UUIDs given to monitors: one monitor on one connector keeps its
// UUID across sessions.
const QUuid kMonitorNamespace{"b3d0c8e4-5a1f-4e62-8f0d-2c7a9e41b5d3"};

// Scales 1 to 7 fit the three low bits of a mode identifier.
bool whole(double scale) { return scale >= 1 && scale <= 7 && std::floor(scale) == scale; }

bool known(const std::string& text) { return !text.empty() && text != "unknown"; }

std::optional<std::uint32_t> number(const std::string& text)
{
    std::uint32_t value = 0;
    // Example: "0x1A" gives 26, "12ab" gives nullopt for trailing text, and "0x" alone is read as
    // decimal and fails. An overflowing value also fails in from_chars.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || at != end || begin == end)
        return std::nullopt;
    return value;
}

} // namespace

DisplayID connectorIdentifier(const std::string& connector)
{
    // FNV-1a, kept below 2^31 and above 0.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : connector) {
        hash ^= c;
        hash *= 16777619u;
    }
    // 0 is kept free, since a DisplayID of 0 means no display, as in mainDisplay and mirror 0.
    hash &= 0x7FFFFFFF;
    return hash ? hash : 1;
}

// Only the two low bits count as quarter turns.
double transformDegrees(std::uint32_t transform) { return double(transform & 3) * 90; }

std::optional<std::uint32_t> transformFor(int degrees, std::uint32_t transform)
{
    if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
        return std::nullopt;
    // Bit value 4 of the old transform is kept and the turn replaces the low bits. Example: 90
    // degrees on transform 6 gives 5.
    return (transform & 4) | std::uint32_t(degrees / 90);
}

std::int32_t modeIdentifier(std::size_t index, double scale)
{
    // Example: index 5 at scale 2 gives 5 << 3 | 2 = 42. A scale that is not whole stores 0, and
    // indexes above 24 bits wrap.
    return std::int32_t((index & 0xFFFFFF) << 3 | (whole(scale) ? std::size_t(scale) : 0));
}

std::pair<std::size_t, int> readModeIdentifier(std::int32_t identifier)
{
    return {std::size_t(identifier) >> 3, int(identifier & 7)};
}

void MutterState::identify()
{
    // Sorting by connector makes collisions resolve the same way whatever order the service lists
    // monitors in. The first in order keeps its hash and the next takes the next free number.
    std::vector<MutterMonitor*> byName;
    for (MutterMonitor& m : monitors)
        byName.push_back(&m);
    std::sort(byName.begin(), byName.end(),
              [](const MutterMonitor* a, const MutterMonitor* b) { return a->connector < b->connector; });
    std::vector<DisplayID> taken;
    for (MutterMonitor* m : byName) {
        DisplayID id = connectorIdentifier(m->connector);
        while (std::find(taken.begin(), taken.end(), id) != taken.end())
            id = (id & 0x7FFFFFFF) + 1;
        taken.push_back(id);
        m->id = id;
    }
}

const MutterMonitor* MutterState::monitor(DisplayID id) const
{
    for (const MutterMonitor& m : monitors)
        if (m.id == id)
            return &m;
    return nullptr;
}

const MutterMonitor* MutterState::monitor(const std::string& connector) const
{
    for (const MutterMonitor& m : monitors)
        if (m.connector == connector)
            return &m;
    return nullptr;
}

const MutterLogical* MutterState::logicalOf(const std::string& connector) const
{
    for (const MutterLogical& l : logicals)
        if (std::find(l.connectors.begin(), l.connectors.end(), connector) != l.connectors.end())
            return &l;
    return nullptr;
}

const MutterMonitor* MutterState::online(DisplayID id) const
{
    const MutterMonitor* m = monitor(id);
    // Online means in some logical monitor and with a current mode.
    return m && logicalOf(m->connector) && m->currentMode() ? m : nullptr;
}

std::vector<DisplayID> MutterState::onlineIds() const
{
    std::vector<DisplayID> ids;
    for (const MutterMonitor& m : monitors)
        if (online(m.id))
            ids.push_back(m.id);
    return ids;
}

DisplayID MutterState::mainDisplay() const
{
    // The first online monitor of a primary logical monitor, else the first online monitor in
    // state order, else 0.
    for (const MutterLogical& l : logicals)
        if (l.primary)
            for (const std::string& c : l.connectors)
                if (const MutterMonitor* m = monitor(c); m && online(m->id))
                    return m->id;
    const std::vector<DisplayID> ids = onlineIds();
    return ids.empty() ? 0 : ids.front();
}

DisplayID MutterState::mirrorSource(DisplayID id) const
{
    const MutterMonitor* m = online(id);
    const MutterLogical* l = m ? logicalOf(m->connector) : nullptr;
    if (!l || l->connectors.size() < 2)
        return 0;
    // The main display is the source when it is in the set, else the first online connector. The
    // source itself, and a monitor alone, get 0.
    const DisplayID main = mainDisplay();
    DisplayID source = 0;
    for (const std::string& c : l->connectors)
        if (const MutterMonitor* other = monitor(c); other && online(other->id)) {
            if (other->id == main)
                source = main;
            else if (!source)
                source = other->id;
        }
    return source == id ? 0 : source;
}

bool MutterState::inMirrorSet(DisplayID id) const
{
    const MutterMonitor* m = online(id);
    const MutterLogical* l = m ? logicalOf(m->connector) : nullptr;
    return l && l->connectors.size() > 1;
}

std::pair<int, int> MutterState::extent(const MutterMode& mode, double scale, std::uint32_t transform) const
{
    int w = mode.width, h = mode.height;
    // Odd transforms turn a quarter, so width and height swap. Example: 3840x2160 at scale 2
    // turned 90 degrees is 1080x1920 in a logical layout.
    if (transform & 1)
        std::swap(w, h);
    if (logicalLayout && scale > 0)
        return {int(std::lround(w / scale)), int(std::lround(h / scale))};
    return {w, h};
}

std::pair<int, int> MutterState::extent(const MutterLogical& l) const
{
    // The first connector with a current mode gives the size, else 0x0.
    for (const std::string& c : l.connectors)
        if (const MutterMonitor* m = monitor(c))
            if (const MutterMode* mode = m->currentMode())
                return extent(*mode, l.scale, l.transform);
    return {0, 0};
}

Rect MutterState::bounds(DisplayID id) const
{
    const MutterMonitor* m = online(id);
    if (!m)
        return {};
    const MutterLogical& l = *logicalOf(m->connector);
    const auto [w, h] = extent(l);
    return {double(l.x), double(l.y), double(w), double(h)};
}

std::pair<int, int> MutterState::globalOrigin() const
{
    // All global positions are relative to this, so the main display's logical monitor sits at 0,
    // 0.
    const MutterMonitor* m = online(mainDisplay());
    if (!m)
        return {0, 0};
    const MutterLogical& l = *logicalOf(m->connector);
    return {l.x, l.y};
}

Rect MutterState::globalBounds(DisplayID id) const
{
    Rect r = bounds(id);
    if (online(id)) {
        const auto [x, y] = globalOrigin();
        r.x -= x;
        r.y -= y;
    }
    return r;
}

std::optional<std::string> MutterState::uuid(const MutterMonitor& m) const
{
    if (!known(m.vendor) && !known(m.product) && !known(m.serial))
        return std::nullopt;
    QByteArray seed;
    // Each part ends in a NUL, so "ab"+"c" and "a"+"bc" make different seeds. The same four
    // strings always give the same version 5 UUID, written upper case without braces.
    for (const std::string* part : {&m.connector, &m.vendor, &m.product, &m.serial}) {
        seed.append(part->c_str());
        seed.append('\0');
    }
    return QUuid::createUuidV5(kMonitorNamespace, seed).toString(QUuid::WithoutBraces).toUpper().toStdString();
}

std::uint32_t MutterState::vendorNumber(const MutterMonitor& m) const
{
    // The three letters of the maker's PNP identifier, as the EDID packs them.
    if (m.vendor.size() != 3)
        return 0;
    std::uint32_t value = 0;
    for (char c : m.vendor) {
        if (c < 'A' || c > 'Z')
            return 0;
        // Five bits per letter, A as 1. Example: "ABC" gives 1 << 10 | 2 << 5 | 3 = 1091; any
        // letter outside A–Z gives 0.
        value = value << 5 | std::uint32_t(c - 'A' + 1);
    }
    return value;
}

std::uint32_t MutterState::modelNumber(const MutterMonitor& m) const { return number(m.product).value_or(0); }

std::uint32_t MutterState::serialNumber(const MutterMonitor& m) const { return number(m.serial).value_or(0); }

double MutterState::rotation(DisplayID id) const
{
    const MutterMonitor* m = online(id);
    // Offline monitors report 0.
    return m ? transformDegrees(logicalOf(m->connector)->transform) : 0;
}

namespace {

ModeRef makeMode(DisplayID display, const MutterMode& m, std::int32_t identifier, double scale, bool isDefault)
{
    auto mode = std::make_shared<DisplayMode>();
    mode->display = display;
    mode->ioModeID = identifier;
    mode->ioFlags = modeflags::kValid | modeflags::kSafe | (isDefault ? modeflags::kDefault : 0)
        | (m.interlaced ? modeflags::kInterlaced : 0);
    mode->pixelWidth = m.width;
    mode->pixelHeight = m.height;
    // Sizes in points are pixels divided by the scale, rounded. Every mode is flagged valid and
    // safe.
    mode->width = int(std::lround(m.width / scale));
    mode->height = int(std::lround(m.height / scale));
    mode->refreshRate = m.rate;
    mode->usableForDesktop = true;
    return mode;
}

// The whole scale at which the service would show a mode by default.
int defaultScale(const MutterMode& m)
{
    // Ties keep the earlier scale, and 1 stands when no scale is whole. Example: scales 1, 2, 3
    // with preferred 1.5 give 1.
    int best = 1;
    double distance = 1e9;
    for (double s : m.scales)
        if (whole(s) && std::fabs(s - m.preferredScale) < distance) {
            best = int(s);
            distance = std::fabs(s - m.preferredScale);
        }
    return best;
}

} // namespace

ModeRef MutterState::currentMode(DisplayID id) const
{
    const MutterMonitor* m = online(id);
    if (!m)
        return nullptr;
    const MutterMode& mode = *m->currentMode();
    const double scale = logicalOf(m->connector)->scale;
    // The mode's index comes from its place in the vector, which matches allModes' numbering.
    const std::size_t index = std::size_t(&mode - m->modes.data());
    // The identifier uses the raw scale, so a fractional one stores 0. The point size uses 1 when
    // the scale is 0 or less.
    return makeMode(id, mode, modeIdentifier(index, scale), scale > 0 ? scale : 1,
                    mode.preferred && whole(scale) && int(scale) == defaultScale(mode));
}

std::vector<ModeRef> MutterState::allModes(DisplayID id) const
{
    std::vector<ModeRef> list;
    // Any known monitor is listed, online or not.
    const MutterMonitor* m = monitor(id);
    if (!m)
        return list;
    for (std::size_t i = 0; i < m->modes.size(); ++i) {
        const MutterMode& mode = m->modes[i];
        for (double s : mode.scales) {
            // A whole scale that divides the mode evenly: its points are whole.
            if (!whole(s) || mode.width % int(s) != 0 || mode.height % int(s) != 0)
                continue;
            list.push_back(makeMode(id, mode, modeIdentifier(i, s), s, mode.preferred && int(s) == defaultScale(mode)));
        }
    }
    return list;
}

} // namespace vantile::platform::gnome
