/*
 * Reads the online displays into DisplayState snapshots and builds the listed displays from them.
 * capture asks how many displays there are, reads their identifiers into a buffer that grows until
 * the answer fits, then records for each display still online its key, mirror source, mode,
 * native-table state and bounds. find looks up a panel by identifier and key, with a fallback on
 * the key alone. DisplaySystem::list joins a fresh capture with the screen names, colour profile
 * texts and native HiDPI tables, and removes duplicate modes with ModeSizeIndex.
 */
#include "display/display_state.h"

#include "display/mode_size_index.h"
#include "display/snapshot_kit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace vantile {
namespace {

using snapshot_kit::services;
using snapshot_kit::supplementalMode;

// A name from an EDID or a desktop as a person reads it: without the control characters it may
// carry (an EDID's name field ends in a line feed; a desktop passes bytes on as it got them). A
// tab or a line break parts words as a space would.
QString shownName(const std::string& text)
{
    QString name = QString::fromStdString(text);
    // Control characters that are spaces become spaces, the rest are removed, and simplified trims
    // the ends and collapses runs. So "Studio\tMonitor\n" becomes "Studio Monitor".
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control && c.isSpace())
            c = QLatin1Char(' ');
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return name.simplified();
}

} // namespace

DisplayState DisplayState::capture()
{
    platform::DisplayServices& ds = services();
    DisplayState state;
    state.mainID = ds.mainDisplay();

    std::uint32_t count = 0;
    DisplayFailure::check(ds.onlineDisplays(0, nullptr, &count), QStringLiteral("count online displays"));

    // The buffer is larger than the count, so a full answer means displays may have appeared
    // since. A count of 3 gives room for 8; a count of 10 gives room for 11.
    std::uint64_t capacity = count < 7 ? 8 : std::uint64_t(count) + 1;
    std::vector<DisplayID> ids;
    for (;;) {
        std::uint32_t room = std::uint32_t(std::min<std::uint64_t>(capacity, std::numeric_limits<std::uint32_t>::max()));
        ids.assign(room, 0);
        std::uint32_t answered = 0;
        DisplayFailure::check(ds.onlineDisplays(room, ids.data(), &answered), QStringLiteral("read online displays"));
        // An answer larger than the buffer is held to its size.
        answered = std::min(answered, room);
        // Room left over proves the list is complete. At the largest possible room the loop stops
        // anyway, rather than doubling forever.
        if (answered < room || room == std::numeric_limits<std::uint32_t>::max()) {
            ids.resize(answered);
            break;
        }
        capacity *= 2;
    }

    for (DisplayID id : ids) {
        // A display that went offline between the two reads is left out.
        if (!ds.isOnline(id))
            continue;
        Panel p;
        p.id = id;
        DisplayKey key = displayKey(id, ds);
        p.key = key.key;
        p.uuid = key.uuid;
        if (DisplayID source = ds.mirrorSource(id))
            p.sourceID = source;
        p.mode = ds.currentMode(id);
        p.nativeAtCapture = NativeHiDPIModes::active(id, p.mode);
        p.bounds = ds.bounds(id);
        state.panels.push_back(std::move(p));
    }
    return state;
}

// An exact identifier and key match wins. Failing that, the one panel with the key is taken, as
// for a display reconnected under a new identifier. Two panels with that key give null, because
// the choice would be ambiguous.
const Panel* DisplayState::find(DisplayID id, const QString& key) const
{
    for (const Panel& p : panels)
        if (p.id == id && p.key == key)
            return &p;
    const Panel* only = nullptr;
    for (const Panel& p : panels) {
        if (p.key != key)
            continue;
        if (only)
            return nullptr;
        only = &p;
    }
    return only;
}

std::map<DisplayID, Rect> DisplayState::desktopFrames() const
{
    std::map<DisplayID, Rect> frames;
    for (const Panel& p : panels)
        if (p.isIndependent() && !p.bounds.isEmpty())
            frames[p.id] = p.bounds;
    return frames;
}

namespace DisplaySystem {

std::vector<OvraDisplay> list()
{
    DisplayState state = DisplayState::capture();
    platform::Platform& platform = platform::current();
    platform::DisplayServices& ds = platform.displays();

    std::unordered_map<DisplayID, QString> names;
    std::unordered_map<DisplayID, QString> connectors;
    for (const platform::ScreenInfo& screen : platform.screens().screens())
        // A number no display identifier can have names no display.
        if (const double* number = platform::asNumber(screen.number); number && *number >= 0 && *number < 4294967296.0) {
            names[DisplayID(std::int64_t(*number))] = shownName(screen.localizedName);
            connectors[DisplayID(std::int64_t(*number))] = shownName(screen.connector);
        }

    std::vector<OvraDisplay> displays;
    for (const Panel& panel : state.panels) {
        OvraDisplay d;
        std::vector<ModeRef> quartz = panel.quartzModes();
        for (const ModeRef& m : quartz)
            if (m && (m->ioFlags & platform::modeflags::kDefault)) {
                d.defaultLogicalWidth = m->width;
                break;
            }

        // Names are tried in order: the screen's own name, the colour profile's description,
        // "Built-in display", then "Display <id>".
        if (auto named = names.find(panel.id); named != names.end() && !named->second.isEmpty()) {
            d.name = named->second;
        } else {
            platform::Value profile;
            if (panel.uuid)
                profile = platform.screens().colorDeviceDescription(*panel.uuid);
            const std::string* text = platform::asText(profile);
            if (text && !shownName(*text).isEmpty())
                d.name = shownName(*text);
            else if (ds.isBuiltin(panel.id))
                d.name = QStringLiteral("Built-in display");
            else
                d.name = QStringLiteral("Display %1").arg(panel.id);
        }

        d.id = panel.id;
        d.key = panel.key;
        d.builtIn = ds.isBuiltin(panel.id);
        d.isMain = ds.isMain(panel.id);
        d.mirrorSource = panel.sourceID;
        d.bounds = panel.bounds;
        d.current = panel.current();

        std::optional<NativeHiDPIModes::Table> table;
        if (panel.isIndependent())
            table = NativeHiDPIModes::table(panel.id, panel.mode);
        // Room for every mode, the current one and every table entry, so neither the list nor the
        // index has to grow.
        std::size_t expected = quartz.size() + 1 + (table ? table->entries.size() : 0);
        d.modes.reserve(expected);
        ModeSizeIndex listed(expected);
        std::unordered_set<std::int64_t> listedIDs;
        listedIDs.reserve(quartz.size() + 1);
        auto append = [&](const OvraMode& m) {
            d.modes.push_back(m);
            listed.add(m);
        };
        // The current mode goes in first, so it is the one kept when an offered mode has the same
        // sizes.
        if (d.current) {
            append(*d.current);
            listedIDs.insert(d.current->id);
        }
        for (const ModeRef& m : Panel::availableModes(quartz)) {
            OvraMode mode = readMode(*m);
            // A mode is skipped when its identifier is already listed, or when one with the same
            // four sizes is listed within the timing tolerance.
            if (listedIDs.contains(mode.id)
                || listed.contains(mode.width, mode.height, mode.pixelWidth, mode.pixelHeight, mode.hz))
                continue;
            append(mode);
            listedIDs.insert(mode.id);
        }

        // The native table is read only for independent panels. A supplemental entry stands for
        // pixel sizes twice its point sizes, and it is dropped when any mode, listed or not,
        // already has those sizes and rate.
        if (table) {
            ModeSizeIndex all(quartz.size());
            for (const ModeRef& m : quartz)
                if (m)
                    all.add(readMode(*m));
            for (const NativeHiDPIModes::Entry& e : table->entries) {
                if (!e.isSupplemental())
                    continue;
                int w = e.width, h = e.height;
                if (all.contains(w, h, 2 * w, 2 * h, e.hz) || listed.contains(w, h, 2 * w, 2 * h, e.hz))
                    continue;
                append(supplementalMode(e));
            }
        }
        sortModes(d.modes);
        displays.push_back(std::move(d));
    }
    // Displays of one name (three monitors GNOME calls "MetaVendor") are told apart as desktops
    // do, by their connectors, wherever a person picks one.
    std::unordered_map<QString, int> uses;
    // Every name is counted before any is changed, so the suffixes do not change the counts.
    for (const OvraDisplay& d : displays)
        ++uses[d.name];
    // Two displays named "Studio" on connectors "DP-1" and "HDMI-1" become "Studio (DP-1)" and
    // "Studio (HDMI-1)". A missing or empty connector, or one that equals the name, adds nothing.
    for (OvraDisplay& d : displays)
        if (auto connector = connectors.find(d.id);
            uses[d.name] > 1 && connector != connectors.end() && !connector->second.isEmpty() && connector->second != d.name)
            d.name += QStringLiteral(" (%1)").arg(connector->second);
    return displays;
}

std::optional<DisplayID> connectedID(const OvraDisplay& display)
{
    // A failed capture gives no identifier here instead of throwing. A display found by key gives
    // its current identifier, which may differ from display.id.
    try {
        DisplayState state = DisplayState::capture();
        if (const Panel* p = state.find(display.id, display.key))
            return p->id;
    } catch (const DisplayFailure&) {
    }
    return std::nullopt;
}

} // namespace DisplaySystem
} // namespace vantile
