#include "platform/gnome/gnome_configurator.h"

#include "platform/desktop_words.h"
#include "platform/desktop/output_diff.h"
#include "platform/same_rate.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vantile::platform::gnome {

namespace {

// What the monitors show, as the one diff of every desktop reads it.
desktop::OutputLooks monitorLooks(const MutterState& state)
{
    desktop::OutputLooks looks;
    for (const MutterMonitor& m : state.monitors) {
        desktop::OutputLook l;
        l.online = true;
        l.active = true;
        l.enabled = state.online(m.id) != nullptr;
        if (l.enabled) {
            const MutterLogical* logical = state.logicalOf(m.connector);
            l.main = state.mainDisplay() == m.id;
            l.bounds = state.globalBounds(m.id);
            l.rotation = state.rotation(m.id);
            l.mirror = state.mirrorSource(m.id);
            const double scale = logical && std::isfinite(logical->scale) ? std::clamp(logical->scale, 0.0, 1e6) : 0;
            l.mode = std::int64_t(state.currentMode(m.id)->ioModeID) << 32 | std::uint32_t(std::lround(scale * 1000));
        }
        looks[m.id] = l;
    }
    return looks;
}

} // namespace

// The service's MonitorsChanged notices, on the main thread: each starts a timer of no delay,
// so that the notices of one turn of the event loop are compared once, state before and after.
struct GnomeConfigurator::Watch {
    QTimer timer;
    std::optional<MutterState> last;
};

GnomeConfigurator::GnomeConfigurator(DisplayConfigBus& bus)
    : bus_(bus)
    , guardian_(kGuardianFlag, bus.address())
{
}

GnomeConfigurator::~GnomeConfigurator()
{
    if (watch_)
        bus_.connection().disconnect(kService, kPath, kInterface, QStringLiteral("MonitorsChanged"), &watch_->timer,
                                     SLOT(start()));
}

std::int32_t GnomeConfigurator::configureMode(ConfigRef config, DisplayID display, const ModeRef& mode)
{
    if (!mode || mode->display != display)
        return kIllegalArgument;
    const std::optional<MutterState> state = bus_.state();
    const MutterMonitor* m = state ? state->monitor(display) : nullptr;
    if (!m)
        return kIllegalArgument;
    // The mode handed out, found by its place in the monitor's list, or else by its sizes and
    // rate should the list have changed since.
    // Named, not bound: the edit below captures the scale (clang 14 cannot capture a binding).
    const std::pair<std::size_t, int> read = readModeIdentifier(mode->ioModeID);
    const std::size_t index = read.first;
    const int scale = read.second;
    auto fits = [&](const MutterMode& candidate) {
        return candidate.width == mode->pixelWidth && candidate.height == mode->pixelHeight
            && sameRate(candidate.rate, mode->refreshRate, kSameTimingRate);
    };
    const MutterMode* chosen = index < m->modes.size() && fits(m->modes[index]) ? &m->modes[index] : nullptr;
    for (const MutterMode& candidate : m->modes)
        if (!chosen && fits(candidate))
            chosen = &candidate;
    if (!chosen)
        return kIllegalArgument;
    if (scale > 0 && (mode->width * scale != mode->pixelWidth || mode->height * scale != mode->pixelHeight))
        return kIllegalArgument;
    // A scale that is not whole has no room in the identifier: the one of the mode's scales that
    // gives the mode its size in points (the one nearest their ratio), else the present one.
    double chosenScale = scale;
    if (scale == 0 && mode->width > 0 && mode->height > 0) {
        const double ratio = double(mode->pixelWidth) / mode->width;
        for (double s : chosen->scales)
            if (s > 0 && std::lround(chosen->width / s) == mode->width && std::lround(chosen->height / s) == mode->height
                && (chosenScale == 0 || std::fabs(s - ratio) < std::fabs(chosenScale - ratio)))
                chosenScale = s;
    }
    return edit(config, display, [&](Pending& p) { p.mode = std::pair{chosen->id, chosenScale}; });
}

std::int32_t GnomeConfigurator::configureMirror(ConfigRef config, DisplayID display, DisplayID source)
{
    const std::optional<MutterState> state = bus_.state();
    if (!state || !state->online(display) || (source && !state->online(source)) || source == display)
        return kIllegalArgument;
    // No chains: a source that mirrors, or a display that others mirror.
    if (source
        && (state->mirrorSource(source) || (state->inMirrorSet(display) && !state->mirrorSource(display))))
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.mirror = source; });
}

std::int32_t GnomeConfigurator::configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y)
{
    // The compositor keeps its layout within a signed 32-bit space from 0, 0; a layout far wider
    // than any desktop is refused here.
    if (x < -kLayoutReach || x > kLayoutReach || y < -kLayoutReach || y > kLayoutReach)
        return kIllegalArgument;
    return edit(config, display, [&](Pending& p) { p.origin = std::pair{int(x), int(y)}; });
}

std::int32_t GnomeConfigurator::completeSettings(Settings settings, std::int32_t scope)
{
    std::vector<DisplayID> named;
    for (const auto& entry : settings)
        named.push_back(entry.first);
    // Without a guardian a change for the application only would outlive it: refused. Both
    // scopes are temporary configurations: nothing is written for later logins.
    const std::int32_t code = update(settings, [&] {
        return scope != configscope::kApplicationOnly || guardian_.hold(named);
    });
    if (code == kSuccess && scope == configscope::kLoginSession)
        guardian_.release(named);
    guardian_.settle();
    return code;
}

std::int32_t GnomeConfigurator::applyUnscoped(const std::map<DisplayID, Pending>& settings)
{
    return update(settings, [] { return true; });
}

std::int32_t GnomeConfigurator::rotate(DisplayID display, std::uint32_t transform)
{
    Pending p;
    p.transform = transform;
    return update({{display, p}}, [] { return true; });
}

std::int32_t GnomeConfigurator::update(const std::map<DisplayID, Pending>& settings, const std::function<bool()>& ready)
{
    for (int attempt = 0;; ++attempt) {
        bus_.invalidate();
        const std::optional<MutterState> state = bus_.state();
        if (!state)
            return kFailure;
        std::map<std::string, LayoutLogical> remembered;
        {
            std::lock_guard guard(mutex_);
            remembered = switchedOff_;
        }
        auto planned = planLayout(*state, settings, remembered);
        if (const std::int32_t* code = std::get_if<std::int32_t>(&planned))
            return *code;
        const LayoutPlan& plan = std::get<LayoutPlan>(planned);
        if (!ready())
            return kInvalidOperation;
        std::uint32_t serial = state->serial;
        if (beforeApply_)
            beforeApply_(serial);
        std::string why;
        switch (bus_.apply(serial, ApplyMethod::temporary, plan.layout, &why)) {
        case DisplayConfigBus::Outcome::stale:
            // Another client changed the configuration after it was read: read it once more.
            if (attempt == 0)
                continue;
            throw ConfigurationRefused(kKeptChanging);
        case DisplayConfigBus::Outcome::refused:
            noteRefusal(why);
            return kFailure;
        case DisplayConfigBus::Outcome::applied:
            break;
        }
        {
            std::lock_guard guard(mutex_);
            for (const auto& [display, p] : settings)
                if (p.enabled && *p.enabled)
                    if (const MutterMonitor* m = state->monitor(display))
                        switchedOff_.erase(m->connector);
            for (const auto& [connector, logical] : plan.switchedOff)
                switchedOff_[connector] = logical;
        }
        // The call can answer success for what the compositor then does not show.
        const std::optional<MutterState> after = bus_.state();
        return after && shows(*after, settings) ? kSuccess : kFailure;
    }
}

void GnomeConfigurator::watch()
{
    if (!watch_ && QCoreApplication::instance()) {
        // The callbacks run on the main thread: the watch lives there.
        auto watch = std::make_unique<Watch>();
        watch->timer.setSingleShot(true);
        watch->timer.setInterval(0);
        watch->last = bus_.state();
        QObject::connect(&watch->timer, &QTimer::timeout, [this] { changed(); });
        if (bus_.connection().connect(kService, kPath, kInterface, QStringLiteral("MonitorsChanged"), &watch->timer,
                                      SLOT(start())))
            watch_ = std::move(watch);
    }
}

void GnomeConfigurator::changed()
{
    bus_.invalidate();
    std::optional<MutterState> now = bus_.state();
    if (!now)
        return;
    const std::optional<MutterState> was = std::move(watch_->last);
    watch_->last = now;
    const std::map<DisplayID, std::uint32_t> changes = desktop::outputChanges(was ? monitorLooks(*was) : desktop::OutputLooks{}, monitorLooks(*now));
    notify(changes);
}

} // namespace vantile::platform::gnome
