/*
 * Carries out a DisplayEdit against a display snapshot and tells whether a snapshot already shows
 * it. apply finds the edited panel, validates the case, and puts every change into one transaction
 * through runConfiguration, which cancels when the body throws and otherwise completes in the
 * requested scope. Mode edits are configured through configureRoute, which picks the public mode
 * or the native table number. Arrangement edits take their origins from layout, which defers to
 * OvraLayout. isApplied checks each case against the snapshot, and supplementalInEffect handles
 * table modes.
 */
#include "display/display_edit.h"

#include "display/display_failure.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantile {
namespace {

platform::DisplayConfigurator& configurator() { return platform::current().configurator(); }

[[noreturn]] void throwText(const char* text) { throw DisplayFailure(QString::fromUtf8(text)); }

[[noreturn]] void throwEditGone(const OvraDisplay& display)
{
    throw DisplayFailure(display.name + QStringLiteral(" is no longer connected."));
}

// Matches by both identifier and key, so a different display that now has the same identifier is
// treated as gone.
const Panel& findOrThrow(const DisplayState& state, const OvraDisplay& display)
{
    const Panel* panel = state.find(display.id, display.key);
    if (!panel)
        throwEditGone(display);
    return *panel;
}

// True only when the captured native entry is supplemental, has the same logical size, has exactly
// twice that size in pixels (1440×900 against 2880×1800), has a rate equal within kSameTimingRate,
// and has the same number. Dereferences target.nativeNumber without a check, so callers must pass
// a table mode.
bool supplementalInEffect(const Panel& panel, const OvraMode& target)
{
    const auto& entry = panel.nativeAtCapture;
    if (!entry || !entry->isSupplemental())
        return false;
    // The doubling is done in 64-bit arithmetic.
    if (entry->width != target.width || entry->height != target.height
        || 2 * std::int64_t(entry->width) != target.pixelWidth || 2 * std::int64_t(entry->height) != target.pixelHeight
        || !platform::sameRate(entry->hz, target.hz, kSameTimingRate))
        return false;
    if (entry->number == *target.nativeNumber)
        return true;
    // The window server may have renumbered the timing since the mode was listed.
    try {
        // Resolving again finds the mode's current number. A resolution failure counts as not in
        // effect rather than propagating.
        ModeRoute route = panel.resolveMode(target);
        const std::int32_t* number = route.nativeNumber();
        return number && *number == entry->number;
    } catch (const DisplayFailure&) {
        return false;
    }
}

} // namespace

// Accepts only finite whole values inside the signed 32-bit range: 1440.0 gives 1440, while
// 1440.5, NaN and 3e9 give none.
std::optional<std::int32_t> exactCoordinate(double value)
{
    if (!std::isfinite(value) || std::trunc(value) != value || value < double(std::numeric_limits<std::int32_t>::min())
        || value > double(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return std::int32_t(value);
}

void throwOutsideCoordinateRange()
{
    throwText("The display position is outside the desktop’s coordinate range.");
}

// Only the body is covered by the cancel; a failing begin or complete is reported through
// DisplayFailure::check.
void runConfiguration(ConfigScope scope, const std::function<void(platform::ConfigRef)>& body)
{
    platform::DisplayConfigurator& c = configurator();
    platform::ConfigRef config;
    DisplayFailure::check(c.begin(&config), QStringLiteral("begin the display change"));
    // A begin that reports success but leaves no configuration is still treated as a failure.
    if (!config)
        throw DisplayFailure(QStringLiteral("%1 did not create a display configuration.").arg(desktopSubject()));
    try {
        body(config);
    } catch (...) {
        c.cancel(config);
        throw;
    }
    DisplayFailure::check(c.complete(config, std::int32_t(scope)), QStringLiteral("apply the display change"));
}

void setOrigin(Point point, DisplayID display, platform::ConfigRef config)
{
    auto x = exactCoordinate(point.x);
    auto y = exactCoordinate(point.y);
    if (!x || !y)
        throwOutsideCoordinateRange();
    DisplayFailure::check(configurator().configureOrigin(config, display, *x, *y), QStringLiteral("position the display"));
}

std::int32_t configureRoute(platform::ConfigRef config, DisplayID display, const ModeRoute& route)
{
    // A route without a public mode must carry a native number, because it is dereferenced
    // unchecked. Returns the platform status code, or kNotImplemented when the private interface
    // is absent.
    if (const ModeRef* mode = route.quartzMode())
        return configurator().configureMode(config, display, *mode);
    const NativeHiDPIModes::API* api = NativeHiDPIModes::API::shared();
    return api ? api->configureMode(config, display, *route.nativeNumber()) : platform::kNotImplemented;
}

const OvraDisplay& DisplayEdit::display() const
{
    // Works because every case struct has a display member.
    return std::visit([](const auto& c) -> const OvraDisplay& { return c.display; }, change);
}

void DisplayEdit::apply(const DisplayState& state, ConfigScope scope) const
{
    const OvraDisplay& edited = display();
    const Panel& panel = findOrThrow(state, edited);

    if (const Mode* m = as<Mode>()) {
        if (!panel.isIndependent())
            throwText("Change the display mode on the source of this mirror group.");
        // Refused before any transaction begins when the snapshot lacks the current mode.
        if (!panel.mode)
            throw DisplayFailure(QStringLiteral(u"%1 has not reported this display’s current mode yet.").arg(desktopSubject()));
        runConfiguration(scope, [&](platform::ConfigRef config) {
            // A table mode is resolved against the table as it is now.
            std::optional<DisplayState> fresh;
            const Panel* target = &panel;
            // Only table modes take a fresh snapshot, inside the transaction. A public mode
            // resolves against the snapshot that was passed in.
            if (m->mode.nativeNumber) {
                fresh = DisplayState::capture();
                target = &findOrThrow(*fresh, edited);
            }
            // The fresh panel must be the same independent display. Otherwise a table number from
            // the old listing could land on the wrong connection.
            if (!target->isIndependent() || target->id != panel.id)
                throwText("The display connection changed. Choose a current resolution.");
            ModeRoute route = target->resolveMode(m->mode);
            DisplayFailure::check(configureRoute(config, target->id, route), QStringLiteral("select this display mode"));
        });
        return;
    }

    if (const Mirror* m = as<Mirror>()) {
        const Panel* source = nullptr;
        if (m->source) {
            source = &findOrThrow(state, *m->source);
            if (source->id == panel.id)
                throwText("Choose a different display as the mirror source.");
            // True when some panel uses this display as its source, that is, this display already
            // has mirrors of its own.
            bool mirrored = std::any_of(state.panels.begin(), state.panels.end(),
                                        [&](const Panel& p) { return p.sourceID == panel.id; });
            // The order matters: a display with mirrors is refused first, and then any source that
            // is itself a mirror is refused.
            if (source->isIndependent() && mirrored)
                throwText("Disconnect this display’s existing mirrors before choosing another source.");
            if (!source->isIndependent())
                throwText("Choose the source display of the existing mirror group.");
        }
        runConfiguration(scope, [&](platform::ConfigRef config) {
            // With no source and the display already independent, the transaction only sets its
            // present origin again instead of making a mirror change.
            if (!source && panel.isIndependent()) {
                // Already independent: it stays where it is.
                setOrigin(panel.bounds.origin(), panel.id, config);
                return;
            }
            // Identifier 0 stands for no source, which stops mirroring.
            DisplayFailure::check(configurator().configureMirror(config, panel.id, source ? source->id : 0),
                                  QStringLiteral("change this display’s mirror source"));
        });
        return;
    }

    // Main and move edits.
    const OvraLayout::Origins origins = layout(state);
    const auto frames = state.desktopFrames();
    runConfiguration(scope, [&](platform::ConfigRef config) {
        for (const auto& [id, origin] : origins) {
            // For this application alone only what moves is configured; the login session
            // gets the whole arrangement.
            if (scope == ConfigScope::applicationOnly)
                if (auto frame = frames.find(id); frame != frames.end() && frame->second.origin() == origin)
                    continue;
            auto x = exactCoordinate(origin.x);
            auto y = exactCoordinate(origin.y);
            if (!x || !y)
                throwOutsideCoordinateRange();
            DisplayFailure::check(configurator().configureOrigin(config, id, *x, *y),
                                  QStringLiteral("position the display"));
        }
    });
}

OvraLayout::Origins DisplayEdit::layout(const DisplayState& state) const
{
    const Panel& panel = findOrThrow(state, display());
    // Rebasing on the edited display puts it at (0, 0), which is how it becomes the main display.
    if (as<Main>())
        return OvraLayout::origins(state.desktopFrames(), panel.id);
    if (const Move* m = as<Move>()) {
        const Panel& other = findOrThrow(state, m->other);
        return OvraLayout::move(panel.id, other.id, m->edge, state.desktopFrames(), state.mainID);
    }
    // Mode and mirror edits produce no origins.
    return {};
}

bool DisplayEdit::isApplied(const DisplayState& state) const
{
    const OvraDisplay& edited = display();
    const Panel* panel = state.find(edited.id, edited.key);
    // A display that is missing from the snapshot never counts as applied.
    if (!panel)
        return false;

    if (const Mode* m = as<Mode>()) {
        // Table modes are checked only through the captured native entry, which meets the
        // precondition of supplementalInEffect.
        if (m->mode.nativeNumber)
            return supplementalInEffect(*panel, m->mode);
        std::optional<OvraMode> current = panel->current();
        return current && sameMode(*current, m->mode, kSameTimingRate);
    }
    if (const Mirror* m = as<Mirror>()) {
        // Stopping mirroring is in effect once the display is independent.
        if (!m->source)
            return panel->isIndependent();
        const Panel* source = state.find(m->source->id, m->source->key);
        return source && panel->sourceID == source->id;
    }
    if (as<Main>())
        return state.mainID == panel->id && panel->isIndependent();
    // Only the Move case remains after the checks above, so std::get cannot throw here.
    const Move& move = std::get<Move>(change);
    const Panel* other = state.find(move.other.id, move.other.key);
    // Both displays must be independent and distinct, and the edited frame must touch the other on
    // the requested edge.
    return panel->isIndependent() && other && other->isIndependent() && other->id != panel->id
        && joins(move.edge, panel->bounds, other->bounds);
}

} // namespace vantile
