/*
 * Runs a display change as a preview and undoes it on request. start applies an edit for this
 * application only and keeps the snapshot taken before it. observe then polls fresh snapshots on a
 * chain of delayed callbacks until the edit shows, recording the confirming snapshot, or for a
 * table-mode switch the first snapshot whose mode moved. keep reapplies the edit for the login
 * session. revert compares the before, current and confirmed snapshots panel by panel and restores
 * mirroring, mode and origin in one application-only configuration. A rotation preview runs on its
 * own, and at most one of the two is open.
 */
#include "display/display_preview.h"

#include "async/scheduler.h"
#include "display/display_details.h"

#include <algorithm>
#include <vector>

namespace vantile {
namespace {

[[noreturn]] void throwGone(const OvraDisplay& display)
{
    throw DisplayFailure(display.name + QStringLiteral(" is no longer connected."));
}

// Matches on the identifier alone, with no fallback to the key as DisplayState::find has.
const Panel* panelWithID(const DisplayState& state, DisplayID id)
{
    for (const Panel& p : state.panels)
        if (p.id == id)
            return &p;
    return nullptr;
}

// The key of the display a panel mirrors; none for an independent panel or a source that
// is not in the snapshot.
std::optional<QString> sourceKey(const DisplayState& state, const Panel* panel)
{
    if (!panel || !panel->sourceID)
        return std::nullopt;
    const Panel* source = panelWithID(state, *panel->sourceID);
    return source ? std::optional(source->key) : std::nullopt;
}

// Restorations are collected for every panel first, so revert can see when nothing needs restoring
// and skip configuring altogether.
struct MirrorEntry {
    DisplayID display;
    DisplayID source;
};
struct ModeEntry {
    DisplayID display;
    ModeRoute route;
};
struct OriginEntry {
    DisplayID display;
    Point origin;
};

} // namespace

void DisplayPreview::start(const DisplayEdit& edit)
{
    // Both kinds of preview are refused here, so a second preview never stacks on an open one.
    if (active_ || rotation_)
        throw DisplayFailure(QStringLiteral("Keep or revert the current preview first."));
    DisplayState before = DisplayState::capture();
    const OvraDisplay& display = edit.display();
    if (!before.find(display.id, display.key))
        throwGone(display);
    // An edit already in effect opens no preview, so active_ stays empty and keep and revert do
    // nothing.
    if (edit.isApplied(before))
        return;
    // active_ is set only after apply returns, so a throwing apply leaves no preview open.
    edit.apply(before, ConfigScope::applicationOnly);
    active_ = std::make_shared<Preview>(edit, std::move(before));
    // The first look runs now; with kRechecks 12 at 150 ms, the last one comes about 1.8 s later.
    observe(active_, kRechecks);
}

void DisplayPreview::observe(const std::shared_ptr<Preview>& preview, int retries)
{
    // keep and revert reset active_, so a pending look at a finished or replaced preview stops
    // here.
    if (preview != active_)
        return;
    std::optional<DisplayState> now;
    try {
        now = DisplayState::capture();
    } catch (const DisplayFailure&) {
        // A failed look is simply not a confirmation; the next one may succeed.
    }
    if (now) {
        if (preview->edit_.isApplied(*now)) {
            // Once the edit is confirmed the chain ends and no further look is posted.
            preview->after_ = std::move(now);
            return;
        }
        const auto* mode = preview->edit_.as<DisplayEdit::Mode>();
        // Only the first snapshot in which the mode changed, yet not to the previewed one, is
        // kept; later ones leave it as it is.
        if (!preview->firstNativeTransition_ && mode && mode->mode.nativeNumber) {
            const Panel* was = preview->before_.find(mode->display.id, mode->display.key);
            const Panel* is = now->find(mode->display.id, mode->display.key);
            if (was && is) {
                std::optional<OvraMode> wasMode = was->current();
                std::optional<OvraMode> isMode = is->current();
                if (wasMode && isMode && *wasMode != *isMode)
                    preview->firstNativeTransition_ = std::move(now);
            }
        }
    }
    // The callback holds only a weak pointer and a lifetime guard, so it does nothing after the
    // preview is dropped or this object is gone.
    if (retries > 0)
        async::scheduler().postAfter(
            kRecheckInterval, [this, guard = lifetime_.guard(), weak = std::weak_ptr(preview), retries] {
                std::shared_ptr<Preview> p = weak.lock();
                if (guard && p)
                    observe(p, retries - 1);
            });
}

void DisplayPreview::previewRotation(const OvraDisplay& display, int degrees)
{
    if (active_ || rotation_)
        throw DisplayFailure(QStringLiteral("Keep or revert the current preview first."));
    const std::vector<int> choices = DisplayDetails::rotationChoices(display);
    const std::optional<DisplayID> id = DisplaySystem::connectedID(display);
    const double current = id ? platform::current().displays().rotation(*id) : 0;
    // Any other angle, such as 45, is refused, because only these four can be turned to. An
    // unconnected display reads as 0 but is refused below through !id.
    const bool rightAngle = current == 0 || current == 90 || current == 180 || current == 270;
    if (std::find(choices.begin(), choices.end(), degrees) == choices.end() || !id || !rightAngle)
        throw DisplayFailure(QStringLiteral("This display does not currently support that rotation."));
    // At this point current is a whole right angle, so the int conversion is exact.
    if (degrees == int(current))
        return;
    rotation_ = std::make_unique<DisplayRotationPreview>(*id, display.key, int(current), degrees);
}

void DisplayPreview::keep()
{
    if (rotation_) {
        rotation_->finish(true);
        rotation_.reset();
        return;
    }
    if (!active_)
        return;
    const DisplayEdit& edit = active_->edit_;
    DisplayState now = DisplayState::capture();
    if (!now.find(edit.display().id, edit.display().key))
        throwGone(edit.display());
    // The check uses a fresh snapshot, and active_ is reset only after the session-wide apply
    // succeeds.
    if (!edit.isApplied(now))
        throw DisplayFailure(QStringLiteral("The previewed setting is no longer active. Revert and select a current option."));
    edit.apply(now, ConfigScope::loginSession);
    active_.reset();
}

void DisplayPreview::revert()
{
    if (rotation_) {
        rotation_->finish(false);
        rotation_.reset();
        return;
    }
    if (!active_)
        return;
    const Preview& preview = *active_;
    const DisplayEdit& edit = preview.edit_;
    const DisplayState& before = preview.before_;
    const DisplayState now = DisplayState::capture();

    // The state the change was confirmed in, as far as it is known.
    const DisplayState* confirmed = nullptr;
    if (preview.after_)
        confirmed = &*preview.after_;
    else if (edit.isApplied(now))
        confirmed = &now;
    else if (preview.firstNativeTransition_)
        confirmed = &*preview.firstNativeTransition_;

    OvraLayout::Origins expected;
    try {
        // If the intended layout cannot be worked out, expected stays empty and no origin is
        // restored because of it.
        expected = edit.layout(before);
    } catch (const DisplayFailure&) {
    }

    const bool modeEdit = edit.as<DisplayEdit::Mode>() != nullptr;
    const bool mirrorEdit = edit.as<DisplayEdit::Mirror>() != nullptr;
    const Panel* editedNow = now.find(edit.display().id, edit.display().key);

    std::vector<MirrorEntry> mirrors;
    std::vector<ModeEntry> modes;
    std::vector<OriginEntry> origins;
    for (const Panel& b : before.panels) {
        const Panel* c = now.find(b.id, b.key);
        // A panel that has been disconnected since the preview began is left alone.
        if (!c)
            continue;
        const Panel* a = confirmed ? confirmed->find(b.id, b.key) : nullptr;
        std::optional<DisplayID> s;
        // The source is looked up through the before snapshot and then found again by key, because
        // its identifier may have changed since.
        if (b.sourceID)
            if (const Panel* source = panelWithID(before, *b.sourceID))
                if (const Panel* present = now.find(source->id, source->key))
                    s = present->id;
        const bool isEdited = (modeEdit || mirrorEdit) && editedNow && c->id == editedNow->id;

        // Only what the change altered, and what is still as the change left it, goes back.
        const bool restoreMirror = (mirrorEdit && isEdited && !confirmed && c->sourceID == s)
            || (a && sourceKey(before, &b) != sourceKey(*confirmed, a)
                && sourceKey(now, c) == sourceKey(*confirmed, a));

        const std::optional<OvraMode> bMode = b.current();
        const std::optional<OvraMode> cMode = c->current();
        std::optional<OvraMode> aMode;
        if (a)
            aMode = a->current();
        // The mode goes back when an unconfirmed mode edit still shows the before mode, or when
        // the change altered it and it is unchanged since. For example, before 1920 wide,
        // confirmed 1280, now 1280 restores 1920; now 1600 is left as it is.
        const bool restoreMode = (modeEdit && isEdited && !confirmed && cMode == bMode)
            || (a && aMode != bMode && cMode == aMode);

        const Point bOrigin = b.bounds.origin();
        const Point cOrigin = c->bounds.origin();
        bool restoreOrigin = false;
        // The edit moves this panel when its intended origin differs from the before one. It goes
        // back if it sits at the intended origin, or if it is still at the before origin and
        // nothing was confirmed.
        if (auto wanted = expected.find(b.id); wanted != expected.end() && wanted->second != bOrigin)
            restoreOrigin = c->isIndependent() && (cOrigin == wanted->second || (cOrigin == bOrigin && !confirmed));
        if (a) {
            const Point aOrigin = a->bounds.origin();
            // A panel that is still where the change left it goes back too. So does one whose
            // mirroring is being undone, even if its origin never moved.
            restoreOrigin = restoreOrigin
                || (b.isIndependent() && (c->isIndependent() || restoreMirror) && cOrigin == aOrigin
                    && (aOrigin != bOrigin || restoreMirror));
        }

        if (restoreMirror && (b.isIndependent() || s))
            mirrors.push_back({c->id, s.value_or(0)});
        if (restoreMode && b.isIndependent() && b.mode) {
            // A mode outside the native table is reused by its own reference on the same
            // identifier; otherwise, it and any table mode are resolved against the panel as it is
            // now.
            if (!bMode || !bMode->nativeNumber) {
                if (c->id == b.id)
                    modes.push_back({b.id, ModeRoute::quartz(b.mode)});
                else if (bMode)
                    modes.push_back({c->id, c->resolveMode(*bMode)});
            } else {
                modes.push_back({c->id, c->resolveMode(*bMode)});
            }
        }
        if (restoreOrigin)
            origins.push_back({c->id, bOrigin});
    }

    // With nothing to restore, the preview closes without touching the configuration.
    if (mirrors.empty() && modes.empty() && origins.empty()) {
        active_.reset();
        return;
    }
    // A failing check throws out of this call before active_ is reset, so the preview stays open.
    // Mirroring is restored first, then modes, then origins.
    runConfiguration(ConfigScope::applicationOnly, [&](platform::ConfigRef config) {
        platform::DisplayConfigurator& configurator = platform::current().configurator();
        for (const MirrorEntry& m : mirrors)
            DisplayFailure::check(configurator.configureMirror(config, m.display, m.source),
                                  QStringLiteral("restore mirroring"));
        for (const ModeEntry& m : modes)
            DisplayFailure::check(configureRoute(config, m.display, m.route), QStringLiteral("restore the display mode"));
        for (const OriginEntry& o : origins) {
            auto x = exactCoordinate(o.origin.x);
            auto y = exactCoordinate(o.origin.y);
            // Origins that cannot be given exactly as coordinates stop the whole restore.
            if (!x || !y)
                throwOutsideCoordinateRange();
            DisplayFailure::check(configurator.configureOrigin(config, o.display, *x, *y),
                                  QStringLiteral("position the display"));
        }
    });
    active_.reset();
}

} // namespace vantile
