// What an X server's RandR answers about its screen, with the mirror marks any client can write
// on an output, as the snapshot stores the replies; then what the configurator plans from it and
// what the guardian would restore onto it.
#include "fuzz_check.h"

#include "platform/x11/randr_snapshot.h"
#include "platform/x11/x11_held_outputs.h"
#include "platform/x11/x11_update_plan.h"

#include <algorithm>
#include <set>

using namespace vantile::platform;
using namespace vantile::platform::x11;

namespace {

// Resource ids from a small set, so that the input's references meet (or just miss) each other.
std::uint32_t modeId(vantile::fuzz::Bytes& in) { return 0x50 + std::uint32_t(in.between(0, 7)); }
std::uint32_t outputId(vantile::fuzz::Bytes& in) { return 0x40 + std::uint32_t(in.between(0, 4)); }
std::uint32_t crtcId(vantile::fuzz::Bytes& in) { return std::uint32_t(in.between(0, 4)) ? 0x60 + std::uint32_t(in.between(0, 4)) : 0; }

template <typename Make>
std::vector<std::uint32_t> ids(vantile::fuzz::Bytes& in, Make make)
{
    std::vector<std::uint32_t> list;
    for (auto n = in.between(0, 4); n > 0; --n)
        list.push_back(make(in));
    return list;
}

bool has(const std::vector<std::uint32_t>& list, std::uint32_t id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

RandrSnapshot snapshotOf(vantile::fuzz::Bytes& in)
{
    RandrSnapshot s;
    for (auto n = in.between(0, 6); n > 0; --n) {
        RandrMode m;
        m.id = modeId(in);
        m.width = in.number<std::uint16_t>();
        m.height = in.number<std::uint16_t>();
        const auto flags = in.number<std::uint32_t>();
        m.rate = modeRate(in.number<std::uint32_t>(), in.number<std::uint16_t>(), in.number<std::uint16_t>(), flags);
        m.interlaced = (flags & 0x10) != 0;
        s.modes[m.id] = m;
    }
    // The server's outputs and CRTCs are unique; what they name of each other need not exist.
    for (std::uint32_t id = 0x40, n = std::uint32_t(in.between(0, 4)); id < 0x40 + n; ++id) {
        RandrOutput o;
        o.id = id;
        o.name = in.text(8);
        o.connected = in.flag();
        o.crtc = crtcId(in); // replaced below by the CRTC that drives it, unless the input says not to
        o.crtcs = ids(in, crtcId);
        o.modes = ids(in, modeId);
        o.preferred = int(in.between(0, 4));
        if (in.flag())
            o.mirrorMark = MirrorMark{outputId(in), modeId(in)};
        const std::string edid = in.text(160);
        o.edid.assign(edid.begin(), edid.end());
        s.outputs.push_back(std::move(o));
    }
    for (std::uint32_t id = 0x60, n = std::uint32_t(in.between(0, 4)); id < 0x60 + n; ++id) {
        RandrCrtc c;
        c.id = id;
        c.x = in.number<std::uint16_t>() & 0x7FFF;
        c.y = in.number<std::uint16_t>() & 0x7FFF;
        c.width = in.number<std::uint16_t>();
        c.height = in.number<std::uint16_t>();
        c.mode = in.flag() ? modeId(in) : 0;
        c.rotation = std::uint16_t(1 << in.between(0, 3));
        c.rotations = 0xF;
        c.outputs = ids(in, outputId);
        c.possible = ids(in, outputId);
        s.crtcs[id] = c;
        s.crtcOrder.push_back(id);
    }
    s.primary = in.flag() ? outputId(in) : 0;
    // What one server says at one moment agrees with itself: an output names the CRTC that
    // drives it. Read without a grab, another client's change can come between two replies.
    if (in.flag())
        for (RandrOutput& o : s.outputs) {
            o.crtc = 0;
            for (const auto& [id, c] : s.crtcs)
                if (!o.crtc && has(c.outputs, o.id))
                    o.crtc = id;
        }
    return s;
}

// Whether every mode an output lists is one the snapshot has (a mode added between two replies
// is not).
bool modesKnown(const RandrSnapshot& s)
{
    for (const RandrOutput& o : s.outputs)
        for (std::uint32_t m : o.modes)
            if (!s.modes.contains(m))
                return false;
    return true;
}

// Every output is driven by the CRTC it names, alone, every CRTC's outputs exist, and every mode
// shown or listed is known.
bool consistent(const RandrSnapshot& s)
{
    if (!modesKnown(s))
        return false;
    for (const auto& [id, c] : s.crtcs) {
        if (c.outputs.size() > 1 || (c.mode && !s.modes.contains(c.mode)))
            return false;
        for (std::uint32_t o : c.outputs)
            if (!s.output(o) || s.output(o)->crtc != id)
                return false;
    }
    for (const RandrOutput& o : s.outputs)
        if (o.crtc && (!s.crtcs.contains(o.crtc) || !has(s.crtcs.at(o.crtc).outputs, o.id)))
            return false;
    return true;
}

// The snapshot and a plan, for the one who reads a failed check.
void describe(const RandrSnapshot& s, const PlannedUpdate& plan)
{
    for (const RandrOutput& o : s.outputs)
        std::fprintf(stderr, "output %x crtc %x mark %x online %d source %x\n", o.id, o.crtc,
                     o.mirrorMark ? o.mirrorMark->source : 0, s.online(o.id) != nullptr, s.mirrorSource(o.id));
    for (const auto& [id, c] : s.crtcs)
        std::fprintf(stderr, "crtc %x mode %x at %d %d size %dx%d rotation %d outputs %zu%s\n", id, c.mode, c.x, c.y,
                     c.width, c.height, c.rotation, c.outputs.size(), s.modes.contains(c.mode) ? "" : " (mode unknown)");
    for (const auto& [id, t] : plan.targets)
        std::fprintf(stderr, "planned %x mode %x at %d %d rotation %d outputs %zu\n", id, t.mode, t.x, t.y, t.rotation,
                     t.outputs.size());
    std::fprintf(stderr, "primary %x planned %x\n", s.primary, plan.primary);
}


// Whether the snapshot has each output driven by one CRTC at most.
bool drivenOnce(const RandrSnapshot& s)
{
    std::set<std::uint32_t> driven;
    for (const auto& [id, c] : s.crtcs)
        for (std::uint32_t o : c.outputs)
            if (!driven.insert(o).second)
                return false;
    return true;
}

// A plan names only modes the snapshot has, drives each output from one CRTC at most, and its
// primary output is a shown one whenever anything independent is shown.
void checkPlan(const RandrSnapshot& s, const PlannedUpdate& plan)
{
    std::set<std::uint32_t> driven, shown;
    for (const auto& [id, c] : s.crtcs)
        shown.insert(c.mode);
    bool anyShown = false;
    for (const auto& [crtc, t] : plan.targets) {
        FUZZ_CHECK(s.crtcs.contains(crtc) && t.crtc == crtc);
        if (!t.mode)
            continue;
        // A mode the plan gives is one the snapshot has, or one a CRTC shows already (the server
        // may have added it after it listed its modes).
        FUZZ_CHECK(s.modes.contains(t.mode) || shown.contains(t.mode) || !modesKnown(s));
        anyShown = anyShown || !t.outputs.empty();
        for (std::uint32_t o : t.outputs)
            FUZZ_CHECK(driven.insert(o).second || !drivenOnce(s));
    }
    if (anyShown && plan.primary)
        FUZZ_CHECK(driven.contains(plan.primary) || plan.primary == s.primary);
    for (const auto& [display, mark] : plan.marks)
        FUZZ_CHECK(driven.contains(display) && driven.contains(mark.source) && display != mark.source);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantile::fuzz::Bytes in(data, size);
    const RandrSnapshot s = snapshotOf(in);

    // What every reader of the snapshot answers.
    const DisplayID main = s.mainDisplay();
    FUZZ_CHECK(main == 0 || s.online(main));
    X11HeldOutputs::Table held;
    for (const RandrOutput& o : s.outputs) {
        const DisplayID source = s.mirrorSource(o.id);
        FUZZ_CHECK(source != o.id && (source == 0 || (s.online(source) && s.inMirrorSet(o.id))));
        (void)s.bounds(o.id);
        (void)s.globalBounds(o.id);
        (void)s.screenName(o);
        (void)s.uuid(o);
        (void)s.builtIn(o);
        for (const ModeRef& mode : s.allModes(o.id))
            FUZZ_CHECK(has(o.modes, std::uint32_t(mode->ioModeID)));
        if (const ModeRef current = s.currentMode(o.id))
            FUZZ_CHECK(s.modes.contains(std::uint32_t(current->ioModeID)));
        held[o.id] = {*X11HeldOutputs::lookOf(s, o.id), std::nullopt};
    }

    // Restoring onto the state that was held changes nothing (where one CRTC drives several
    // outputs, a restore gives each its own; where the primary output is not shown on its own,
    // every update names one that is).
    PlannedUpdate restored;
    const auto remembered = [](DisplayID) { return std::optional<X11Configurator::Target>(); };
    if (planUpdate(s, X11HeldOutputs::restoring(s, held), false, remembered, restored) == kSuccess) {
        checkPlan(s, restored);
        const bool settled = consistent(s) && s.online(s.primary) && !s.mirrorSource(s.primary);
        if (!restored.changed.empty() && settled)
            describe(s, restored);
        FUZZ_CHECK(restored.changed.empty() || !settled);
    }

    // Settings as the configurator accepts them, planned in the display services' space.
    std::map<DisplayID, X11Pending> settings;
    for (auto n = in.between(0, 3); n > 0; --n) {
        const DisplayID d = outputId(in);
        const RandrOutput* o = s.output(d);
        X11Pending p;
        if (o && !o->modes.empty() && in.flag())
            p.mode = o->modes[std::size_t(in.between(0, std::int64_t(o->modes.size()) - 1))];
        if (in.flag())
            p.origin = std::pair{int(in.between(-32768, 32767)), int(in.between(-32768, 32767))};
        if (in.flag()) {
            const DisplayID source = in.flag() ? outputId(in) : 0;
            const bool chain = source && (s.mirrorSource(source) || (s.inMirrorSet(d) && !s.mirrorSource(d)));
            if (s.online(d) && (!source || s.online(source)) && source != d && !chain)
                p.mirror = source;
        }
        if (in.flag())
            p.enabled = in.flag();
        if (in.flag())
            p.rotation = std::uint16_t(1 << in.between(0, 3));
        p.primary = in.flag();
        settings[d] = p;
    }
    PlannedUpdate planned;
    if (planUpdate(s, settings, true, remembered, planned) == kSuccess)
        checkPlan(s, planned);
    return 0;
}
