#include "platform/x11/x11_configurator.h"

#include "platform/desktop_words.h"
#include "platform/x11/x11_update_plan.h"
#include "platform/x11/x11_virtual_screens.h"

#include "platform/desktop/edge_rule.h"
#include "platform/desktop/output_diff.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantile::platform::x11 {
namespace {

using Target = X11Configurator::Target;

// A mode of the output with the given size, the rate closest to `rate` first.
std::uint32_t modeOfSize(const RandrSnapshot& snap, const RandrOutput& o, int w, int h, double rate)
{
    std::uint32_t best = 0;
    double distance = 0;
    for (std::uint32_t id : o.modes) {
        // A mode the server added after it listed its modes is not known here.
        const auto known = snap.modes.find(id);
        if (known == snap.modes.end())
            continue;
        const RandrMode& m = known->second;
        if (m.width != w || m.height != h)
            continue;
        const double d = std::abs(m.rate - rate);
        if (!best || d < distance) {
            best = id;
            distance = d;
        }
    }
    return best;
}

// Whether the target would cover part of another shown CRTC's area.
bool overlaps(const RandrSnapshot& snap, const std::map<std::uint32_t, Target>& targets, const Target& t)
{
    const auto [w, h] = shownSize(snap, t);
    for (const auto& [id, other] : targets) {
        if (id == t.crtc || !other.mode)
            continue;
        const auto [ow, oh] = shownSize(snap, other);
        if (t.x < other.x + ow && other.x < t.x + w && t.y < other.y + oh && other.y < t.y + h)
            return true;
    }
    return false;
}

// The X server's own answer to a refused request, kept for the sentence the person reads.
void noteRefused(const char* request, const xcb_generic_error_t* error, std::uint8_t status)
{
    static const char* const kErrors[] = {"", "BadRequest", "BadValue", "BadWindow", "BadPixmap", "BadAtom",
                                          "BadCursor", "BadFont", "BadMatch", "BadDrawable", "BadAccess", "BadAlloc",
                                          "BadColor", "BadGC", "BadIDChoice", "BadName", "BadLength",
                                          "BadImplementation"};
    static const char* const kStatuses[] = {"Success", "InvalidConfigTime", "InvalidTime", "Failed"};
    std::string answer;
    if (error)
        answer = error->error_code < std::size(kErrors) ? kErrors[error->error_code]
                                                         : "error " + std::to_string(error->error_code);
    else
        answer = status < std::size(kStatuses) ? kStatuses[status] : "status " + std::to_string(status);
    noteRefusal(std::string("the X server answered ") + request + " with " + answer);
}

bool checked(xcb_connection_t* c, xcb_randr_set_crtc_config_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    xcb_randr_set_crtc_config_reply_t* reply = xcb_randr_set_crtc_config_reply(c, cookie, &error);
    const bool ok = reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    if (!ok)
        noteRefused("RRSetCrtcConfig", error, reply ? reply->status : std::uint8_t(XCB_RANDR_SET_CONFIG_FAILED));
    std::free(reply);
    std::free(error);
    return ok;
}

bool checked(xcb_connection_t* c, xcb_void_cookie_t cookie, const char* request)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    if (error)
        noteRefused(request, error, 0);
    std::free(error);
    return error == nullptr;
}

// ---- the steps of an update ----

// What this program last switched an output off from, if it did.
using Remembered = std::function<std::optional<Target>(DisplayID)>;

void switchOff(UpdatePlan& plan, DisplayID display)
{
    if (Target* t = plan.targetOf(display)) {
        Target kept = *t;
        kept.outputs = {display};
        plan.switchedOff[display] = kept;
        std::erase(t->outputs, display);
        if (t->outputs.empty())
            t->mode = 0;
        plan.crtcOf.erase(display);
    }
}

// Switched on again: a free CRTC, in the mode, rotation and place it had when this program
// switched it off where they are still to be had; else its preferred mode (the first) to the
// right of the others. None where no CRTC is free.
Target* switchOn(UpdatePlan& plan, const RandrOutput& o, DisplayID display, const Remembered& remembered)
{
    std::optional<Target> was = remembered(display);
    if (was && std::find(o.modes.begin(), o.modes.end(), was->mode) == o.modes.end())
        was.reset();
    for (std::uint32_t candidate : o.crtcs)
        if (plan.isFree(candidate)) {
            Target on{candidate, o.modes.empty() ? 0 : o.modes.front(), 0, 0, 1, {display}};
            if (was) {
                on.mode = was->mode;
                on.rotation = was->rotation;
                on.x = was->x;
                on.y = was->y;
            }
            if (!was || overlaps(plan.snap, plan.targets, on)) {
                on.x = plan.rightEdge();
                on.y = 0;
            }
            plan.targets[candidate] = on;
            plan.crtcOf[display] = candidate;
            return &plan.targets[candidate];
        }
    return nullptr;
}

std::int32_t takeSetting(UpdatePlan& plan, DisplayID display, const X11Configurator::Pending& p,
                         const Remembered& remembered)
{
    const RandrOutput* o = plan.snap.output(display);
    if (!o)
        return kIllegalArgument;
    // A virtual screen is on while it lives; it ends when its owner lets it go.
    if (p.enabled && isVirtualScreen(display))
        return kIllegalArgument;
    if (p.enabled && !*p.enabled) {
        switchOff(plan, display);
        return kSuccess;
    }
    Target* t = plan.targetOf(display);
    if (!t && p.enabled && *p.enabled) {
        t = switchOn(plan, *o, display, remembered);
        if (!t || !t->mode)
            return kFailure;
    }
    if (!t)
        return kIllegalArgument;
    if (p.mode || p.origin || p.mirror || p.rotation) {
        t = plan.own(display);
        if (!t)
            return kFailure;
    }
    if (p.mode)
        t->mode = *p.mode;
    if (p.rotation)
        t->rotation = *p.rotation;
    if (p.origin) {
        t->x = p.origin->first + plan.originX;
        t->y = p.origin->second + plan.originY;
        plan.mirrors.erase(display);
    }
    if (p.mirror) {
        plan.mirrors.erase(display);
        if (*p.mirror) {
            plan.mirrors[display] = *p.mirror;
        } else if (plan.snap.mirrorSource(display)) {
            // Out of a mirror, the output gets back the mode it had before it mirrored.
            const std::optional<MirrorMark>& mark = o->mirrorMark;
            if (!p.mode && mark && std::find(o->modes.begin(), o->modes.end(), mark->modeBefore) != o->modes.end())
                t->mode = mark->modeBefore;
            if (!p.origin) {
                t->x = plan.rightEdge(t->crtc);
                t->y = 0;
            }
        }
    }
    return kSuccess;
}

std::int32_t takeSettings(UpdatePlan& plan, const std::map<DisplayID, X11Configurator::Pending>& settings,
                          const Remembered& remembered)
{
    for (const auto& [display, p] : settings)
        if (const std::int32_t code = takeSetting(plan, display, p, remembered); code != kSuccess)
            return code;
    return kSuccess;
}

// Areas that change size, go into a mirror or come out of one push or pull the others beyond
// them, so that no hole or overlap is left (platform/desktop/edge_rule.h). Restoring, only the
// outputs named move.
void followEdges(UpdatePlan& plan, const std::map<DisplayID, X11Configurator::Pending>& settings)
{
    if (!plan.global)
        return;
    const RandrSnapshot& snap = plan.snap;
    std::vector<Target*> targets;
    std::vector<desktop::LayoutBox> before, after;
    for (auto& [id, t] : plan.targets) {
        desktop::LayoutBox was, now;
        auto shown = snap.crtcs.find(id);
        if (shown != snap.crtcs.end() && shown->second.mode && !shown->second.outputs.empty()
            && !snap.mirrorSource(shown->second.outputs.front())) {
            const RandrCrtc& c = shown->second;
            const auto [w, h] = shownSize(snap, Target{id, c.mode, c.x, c.y, c.rotation, c.outputs});
            was = {c.x, c.y, w, h, false};
        }
        if (t.mode && !t.outputs.empty() && !plan.mirrors.contains(t.outputs.front())) {
            const auto [w, h] = shownSize(snap, t);
            now = {t.x, t.y, w, h, false};
        }
        for (std::uint32_t o : t.outputs)
            if (auto it = settings.find(o); it != settings.end() && (it->second.origin || it->second.mirror))
                now.placed = true;
        targets.push_back(&t);
        before.push_back(was);
        after.push_back(now);
    }
    desktop::followEdges(before, after);
    for (std::size_t i = 0; i < targets.size(); ++i)
        if (after[i].width > 0) {
            targets[i]->x = after[i].x;
            targets[i]->y = after[i].y;
        }
}

// A mirror shows its source's area: its origin, and a mode of the source's size where it has one.
// Restoring, only the outputs named are moved.
void followSources(UpdatePlan& plan, const std::map<DisplayID, X11Configurator::Pending>& settings)
{
    const RandrSnapshot& snap = plan.snap;
    for (const auto& [display, source] : plan.mirrors) {
        Target* from = plan.targetOf(source);
        Target* t = plan.targetOf(display);
        if (!from || !t || !from->mode || (!plan.global && !settings.contains(display)))
            continue;
        t->x = from->x;
        t->y = from->y;
        const auto [w, h] = shownSize(snap, *from);
        const auto shown = snap.modes.find(from->mode);
        if (shownSize(snap, *t) != std::pair{w, h} && shown != snap.modes.end()) {
            const RandrMode& m = shown->second;
            if (std::uint32_t same = modeOfSize(snap, *snap.output(display), m.width, m.height, m.rate))
                t->mode = same;
        }
    }
}

// The main display is the primary output. In the global space the main display is the one at
// 0, 0: the independent output there afterwards is the primary one (the present primary when it
// still is). Settings not placed in that space name their primary themselves.
std::uint32_t choosePrimary(const UpdatePlan& plan, const std::map<DisplayID, X11Configurator::Pending>& settings)
{
    // RandR's primary is an output, which a virtual screen is not.
    auto candidate = [&](const Target& t) { return plan.independent(t) && !isVirtualScreen(t.crtc); };
    auto drives = [](const Target& t, std::uint32_t output) {
        return std::find(t.outputs.begin(), t.outputs.end(), output) != t.outputs.end();
    };
    std::uint32_t primary = plan.snap.primary;
    if (plan.global) {
        const Target* atOrigin = nullptr;
        for (const auto& [id, t] : plan.targets)
            if (candidate(t) && t.x == plan.originX && t.y == plan.originY
                && (!atOrigin || drives(t, primary)))
                atOrigin = &t;
        if (atOrigin && !drives(*atOrigin, primary))
            primary = atOrigin->outputs.front();
    }
    if (const Target* t = plan.targetOf(primary); !t || !candidate(*t)) {
        // The primary output went off or mirrors another: the top left one.
        const Target* chosen = nullptr;
        for (const auto& [id, t] : plan.targets)
            if (candidate(t) && (!chosen || std::pair{t.y, t.x} < std::pair{chosen->y, chosen->x}))
                chosen = &t;
        if (chosen)
            primary = chosen->outputs.front();
    }
    for (const auto& [display, p] : settings)
        if (const Target* t = plan.targetOf(display); p.primary && t && t->mode && !isVirtualScreen(display))
            primary = display;
    return primary;
}

// An X screen starts at 0, 0 and holds nothing beyond what is shown: a layout that lies
// elsewhere (placed from a main display that is not at its top left, or with the top left
// output switched off) is moved as a whole. A restore puts outputs back where they were in the
// X screen and moves no other.
void moveToScreenOrigin(UpdatePlan& plan)
{
    int left = std::numeric_limits<int>::max(), top = std::numeric_limits<int>::max();
    for (const auto& [id, t] : plan.targets)
        if (t.mode) {
            left = std::min(left, t.x);
            top = std::min(top, t.y);
        }
    if (!plan.global) {
        left = std::min(left, 0);
        top = std::min(top, 0);
    }
    for (auto& [id, t] : plan.targets)
        if (t.mode) {
            t.x -= left;
            t.y -= top;
        }
}

// The mirrors afterwards, marked with their source so that every client reads them the way
// they were made, and with the mode to go back to when they end.
std::map<DisplayID, MirrorMark> mirrorMarks(const UpdatePlan& plan)
{
    const RandrSnapshot& snap = plan.snap;
    std::map<DisplayID, MirrorMark> marks;
    for (const auto& [display, source] : plan.mirrors) {
        const Target* from = plan.targetOf(source);
        const Target* t = plan.targetOf(display);
        if (!from || !t || !from->mode || !t->mode || from->x != t->x || from->y != t->y
            || shownSize(snap, *from) != shownSize(snap, *t))
            continue;
        const RandrOutput* o = snap.output(display);
        MirrorMark mark{source, 0};
        if (snap.mirrorSource(display) && o->mirrorMark)
            mark.modeBefore = o->mirrorMark->modeBefore;
        else if (const RandrCrtc* c = snap.online(display) ? snap.crtcOf(*o) : nullptr)
            mark.modeBefore = c->mode;
        marks[display] = mark;
    }
    return marks;
}

// The outputs whose picture changes: those of every CRTC that changes, and the primary output
// before and after.
std::vector<DisplayID> changedOutputs(const UpdatePlan& plan, std::uint32_t primary)
{
    const RandrSnapshot& snap = plan.snap;
    std::set<DisplayID> changed;
    for (const auto& [id, t] : plan.targets) {
        const auto it = snap.crtcs.find(id);
        if (it != snap.crtcs.end()) {
            const RandrCrtc& c = it->second;
            if (c.mode == t.mode && c.x == t.x && c.y == t.y && c.rotation == t.rotation && c.outputs == t.outputs)
                continue;
            changed.insert(c.outputs.begin(), c.outputs.end());
        }
        changed.insert(t.outputs.begin(), t.outputs.end());
    }
    if (primary != snap.primary)
        for (DisplayID d : {snap.primary, primary})
            if (d)
                changed.insert(d);
    return std::vector<DisplayID>(changed.begin(), changed.end());
}

// What the outputs show, as the one diff of every desktop reads it.
desktop::OutputLooks randrLooks(const RandrSnapshot& snap)
{
    desktop::OutputLooks looks;
    for (const RandrOutput& o : snap.outputs) {
        desktop::OutputLook l;
        const RandrOutput* shown = snap.online(o.id);
        l.online = o.connected || shown;
        l.active = true;
        l.enabled = shown != nullptr;
        if (shown) {
            const RandrCrtc& c = *snap.crtcOf(o);
            l.main = snap.mainDisplay() == o.id;
            l.bounds = snap.globalBounds(o.id);
            l.rotation = rotationDegrees(c.rotation);
            l.mirror = snap.mirrorSource(o.id);
            l.mode = c.mode;
        }
        if (l.online)
            looks[o.id] = l;
    }
    return looks;
}

} // namespace

// Notices of the server, read on the main thread from a connection of their own, turned into
// reconfiguration callbacks by comparing the screen before and after.
struct X11Configurator::Watch {
    std::unique_ptr<RandrConnection> connection;
    std::unique_ptr<QSocketNotifier> notifier;
    std::shared_ptr<const RandrSnapshot> last;
};

X11Configurator::X11Configurator(RandrConnection& connection, std::string display)
    : connection_(connection)
    , display_(std::move(display))
    , guardian_(kGuardianFlag, guardedDisplay(display_))
{
}

X11Configurator::~X11Configurator() = default;

std::int32_t X11Configurator::configureMode(ConfigRef config, DisplayID display, const ModeRef& mode)
{
    if (!mode || mode->display != display)
        return kIllegalArgument;
    auto snap = connection_.snapshot();
    const RandrOutput* o = snap ? snap->output(display) : nullptr;
    const std::uint32_t id = std::uint32_t(mode->ioModeID);
    if (!o || std::find(o->modes.begin(), o->modes.end(), id) == o->modes.end())
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.mode = id; });
}

std::int32_t X11Configurator::configureMirror(ConfigRef config, DisplayID display, DisplayID source)
{
    auto snap = connection_.snapshot();
    if (!snap || !snap->online(display) || (source && !snap->online(source)) || source == display)
        return kIllegalArgument;
    // No chains: a source that mirrors, or a display that others mirror. A virtual screen has one
    // size and a picture of its own: others mirror it, it mirrors none.
    if (source && isVirtualScreen(display))
        return kIllegalArgument;
    if (source && (snap->mirrorSource(source) || (snap->inMirrorSet(display) && !snap->mirrorSource(display))))
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.mirror = source; });
}

std::int32_t X11Configurator::configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y)
{
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.origin = std::pair{int(x), int(y)}; });
}

std::int32_t X11Configurator::completeSettings(Settings settings, std::int32_t scope)
{
    std::vector<DisplayID> covered;
    for (const auto& entry : settings)
        covered.push_back(entry.first);
    // Without a guardian a change for the application only would outlive it: refused.
    const std::int32_t code = update(settings, true, [&](const std::vector<DisplayID>& changed) {
        covered.insert(covered.end(), changed.begin(), changed.end());
        return scope != configscope::kApplicationOnly || changed.empty() || guardian_.hold(changed);
    });
    // A change kept for the session is no longer the application's to undo.
    if (code == kSuccess && scope == configscope::kLoginSession)
        guardian_.release(covered);
    guardian_.settle();
    return code;
}

std::int32_t X11Configurator::applyUnscoped(const std::map<DisplayID, Pending>& settings)
{
    return update(settings, false, [](const std::vector<DisplayID>&) { return true; });
}

std::int32_t planUpdate(const RandrSnapshot& snap, const std::map<DisplayID, X11Configurator::Pending>& settings,
                        bool global, const std::function<std::optional<X11Configurator::Target>(DisplayID)>& remembered,
                        PlannedUpdate& planned)
{
    UpdatePlan plan(snap, global);
    if (const std::int32_t code = takeSettings(plan, settings, remembered); code != kSuccess)
        return code;
    followEdges(plan, settings);
    followSources(plan, settings);
    planned.primary = choosePrimary(plan, settings);
    moveToScreenOrigin(plan);
    planned.marks = mirrorMarks(plan);
    planned.changed = changedOutputs(plan, planned.primary);
    planned.targets = std::move(plan.targets);
    planned.switchedOff = std::move(plan.switchedOff);
    return kSuccess;
}

std::int32_t X11Configurator::update(const std::map<DisplayID, Pending>& settings, bool global, const Ready& ready)
{
    connection_.invalidate();
    auto snap = connection_.snapshot();
    if (!snap)
        return kFailure;
    PlannedUpdate plan;
    if (const std::int32_t code
        = planUpdate(*snap, settings, global, [this](DisplayID d) { return switchedOffFrom(d); }, plan);
        code != kSuccess)
        return code;
    if (!ready(plan.changed))
        return kInvalidOperation;
    const std::int32_t result = apply(*snap, plan.targets, plan.primary, &plan.marks);
    if (result != kSuccess)
        return result;
    if (!shownAsMade(*snap, plan.marks))
        return kFailure;
    rememberSwitchedOff(settings, plan.switchedOff);
    return kSuccess;
}

std::optional<X11Configurator::Target> X11Configurator::switchedOffFrom(DisplayID display)
{
    std::lock_guard guard(mutex_);
    if (auto it = switchedOff_.find(display); it != switchedOff_.end())
        return it->second;
    return std::nullopt;
}

bool X11Configurator::shownAsMade(const RandrSnapshot& before, const std::map<DisplayID, MirrorMark>& marks)
{
    // A mirror that other clients would read the other way round (the server kept no mark) is
    // not what was asked for: what was shown comes back.
    connection_.invalidate();
    auto now = connection_.snapshot();
    bool asMade = now != nullptr;
    for (const auto& [display, mark] : marks)
        asMade = asMade && now->mirrorSource(display) == mark.source;
    if (asMade)
        return true;
    std::map<std::uint32_t, Target> shown;
    std::map<DisplayID, MirrorMark> marksBefore;
    for (const auto& [id, c] : before.crtcs)
        shown[id] = {id, c.mode, c.x, c.y, c.rotation, c.outputs};
    for (const RandrOutput& o : before.outputs)
        if (o.mirrorMark)
            marksBefore[o.id] = *o.mirrorMark;
    if (now)
        apply(*now, shown, before.primary, &marksBefore);
    return false;
}

void X11Configurator::rememberSwitchedOff(const std::map<DisplayID, Pending>& settings,
                                          const std::map<DisplayID, Target>& switchedOff)
{
    std::lock_guard guard(mutex_);
    for (const auto& [display, p] : settings)
        if (p.enabled && *p.enabled)
            switchedOff_.erase(display);
    for (const auto& [display, t] : switchedOff)
        switchedOff_[display] = t;
}

std::int32_t X11Configurator::rotate(DisplayID display, std::uint16_t rotation)
{
    connection_.invalidate();
    auto snap = connection_.snapshot();
    const RandrOutput* o = snap ? snap->online(display) : nullptr;
    if (!o)
        return kIllegalArgument;
    const RandrCrtc& crtc = *snap->crtcOf(*o);
    if ((crtc.rotations & rotation) != rotation)
        return kNotImplemented;
    std::map<std::uint32_t, Target> targets;
    for (const auto& [id, c] : snap->crtcs)
        targets[id] = {id, c.mode, c.x, c.y, c.rotation, c.outputs};
    // The reflection, if any, stays.
    targets[crtc.id].rotation = std::uint16_t((crtc.rotation & ~0xF) | rotation);
    return apply(*snap, targets, snap->primary, nullptr);
}

std::int32_t X11Configurator::apply(const RandrSnapshot& snapshot, const std::map<std::uint32_t, Target>& targets,
                                    std::uint32_t primary, const std::map<DisplayID, MirrorMark>* marks)
{
    const RandrSnapshot* snap = &snapshot;
    std::map<std::uint32_t, Target> before;
    for (const auto& [id, c] : snap->crtcs)
        before[id] = {id, c.mode, c.x, c.y, c.rotation, c.outputs};
    // The screen is the bounding box of what is shown, from the origin.
    int width = 0, height = 0;
    for (const auto& [id, t] : targets)
        if (t.mode) {
            if (t.x < 0 || t.y < 0 || t.x > 32767 || t.y > 32767)
                return kIllegalArgument;
            const auto [w, h] = shownSize(*snap, t);
            width = std::max(width, t.x + w);
            height = std::max(height, t.y + h);
        }
    if (width == 0 || height == 0)
        return kIllegalArgument;

    auto lock = connection_.lock();
    xcb_connection_t* c = connection_.raw();
    xcb_grab_server(c);
    // The screen's size now, to come back to when the server refuses a step.
    std::pair<int, int> was{0, 0};
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_.root()), nullptr)) {
        was = {g->width, g->height};
        std::free(g);
    }
    const bool ok = change(*snap, before, targets, {width, height});
    // Nothing is left half done (an output switched off on the way, say): what was shown comes
    // back, and the server's answer to the change is the reason.
    if (!ok && was.first > 0) {
        std::string why = takeRefusal();
        change(*snap, targets, before, was);
        noteRefusal(std::move(why));
    }
    if (ok && primary != snap->primary)
        xcb_randr_set_output_primary(c, connection_.root(), primary);
    if (ok && marks)
        writeMarks(*snap, *marks);
    xcb_ungrab_server(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    lock.unlock();
    connection_.invalidate();
    return ok ? kSuccess : kFailure;
}

void X11Configurator::writeMarks(const RandrSnapshot& snap, const std::map<DisplayID, MirrorMark>& marks)
{
    xcb_connection_t* c = connection_.raw();
    const std::uint32_t atom = connection_.mirrorMarkAtom();
    if (!atom)
        return;
    // A driver may refuse properties it does not know; the caller sees that in what it reads back.
    for (const RandrOutput& o : snap.outputs) {
        auto wanted = marks.find(o.id);
        if (wanted != marks.end() && o.mirrorMark != wanted->second) {
            const std::uint32_t values[2] = {wanted->second.source, wanted->second.modeBefore};
            checked(c, xcb_randr_change_output_property_checked(c, o.id, atom, XCB_ATOM_CARDINAL, 32,
                                                                XCB_PROP_MODE_REPLACE, 2, values),
                    "RRChangeOutputProperty");
        } else if (wanted == marks.end() && o.mirrorMark) {
            checked(c, xcb_randr_delete_output_property_checked(c, o.id, atom), "RRDeleteOutputProperty");
        }
    }
}

bool X11Configurator::change(const RandrSnapshot& snap, const std::map<std::uint32_t, Target>& from,
                             const std::map<std::uint32_t, Target>& to, std::pair<int, int> size)
{
    xcb_connection_t* c = connection_.raw();
    auto same = [](const Target& a, const Target& b) {
        return a.mode == b.mode && a.x == b.x && a.y == b.y && a.rotation == b.rotation && a.outputs == b.outputs;
    };
    auto shown = [&](std::uint32_t id) {
        auto it = from.find(id);
        Target off;
        off.crtc = id;
        return it == from.end() ? off : it->second;
    };
    bool ok = true;
    // CRTCs that change are switched off first, so that the screen can shrink or grow freely.
    for (const auto& [id, t] : to) {
        const Target was = shown(id);
        if (!same(was, t) && was.mode && !isVirtualScreen(id))
            ok = checked(c, xcb_randr_set_crtc_config(c, id, XCB_CURRENT_TIME, snap.configTimestamp, 0, 0, 0,
                                                      XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr))
                && ok;
    }
    // The physical size keeps the server's resolution of 96 dots per inch.
    const auto [width, height] = size;
    ok = checked(c, xcb_randr_set_screen_size_checked(c, connection_.root(), std::uint16_t(width),
                                                                 std::uint16_t(height),
                                                                 std::uint32_t(width * 254 / 960),
                                                                 std::uint32_t(height * 254 / 960)),
                 "RRSetScreenSize")
        && ok;
    for (const auto& [id, t] : to) {
        const Target was = shown(id);
        if (!same(was, t) && t.mode && isVirtualScreen(id))
            ok = checked(c, moveVirtualScreen(c, connection_.root(), connection_.virtualScreensAtom(), snap, id, t.x,
                                              t.y),
                         "RRSetMonitor")
                && ok;
        else if (!same(was, t) && t.mode)
            ok = checked(c, xcb_randr_set_crtc_config(c, id, XCB_CURRENT_TIME, snap.configTimestamp, std::int16_t(t.x),
                                                      std::int16_t(t.y), t.mode, t.rotation,
                                                      std::uint32_t(t.outputs.size()), t.outputs.data()))
                && ok;
    }
    return ok;
}

void X11Configurator::watch()
{
    if (!watch_ && QCoreApplication::instance()) {
        // The callbacks run on the main thread: the watch lives there.
        auto watch = std::make_unique<Watch>();
        watch->connection = RandrConnection::open(display_, nullptr);
        if (watch->connection) {
            watch->last = watch->connection->snapshot();
            watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(watch->connection->raw()),
                                                                QSocketNotifier::Read);
            QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, [this] { changed(); });
            watch_ = std::move(watch);
        }
    }
}

void X11Configurator::changed()
{
    auto now = watch_->connection->snapshot();
    if (!now || now == watch_->last)
        return;
    const auto was = watch_->last;
    watch_->last = now;
    const std::map<DisplayID, std::uint32_t> changes = desktop::outputChanges(was ? randrLooks(*was) : desktop::OutputLooks{}, randrLooks(*now));
    notify(changes);
}

} // namespace vantile::platform::x11
