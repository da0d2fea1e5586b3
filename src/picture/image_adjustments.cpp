/*
 * Applies gamma, warmth and contrast edits to a display's color tables, and keeps per display the
 * tables it replaced so they can be put back. apply and reset install tables, read them back and,
 * on a mismatch, try to restore what was there. ownedEdit drops a record once the display shows
 * tables other than those recorded. reconcile, fed the current display list, rebuilds the mirror
 * sources and moves a record whose display returns under a new identifier. shutdown restores the
 * originals where the installed tables are still shown.
 */
#include "picture/image_adjustments.h"

#include "display/display_failure.h"
#include "platform/display_services.h"

#include <cmath>
#include <iterator>

namespace vantile {
namespace {

const QString kNotIndividual = QStringLiteral("Select a connected display outside a mirror group.");

bool within(double value, double low, double high)
{
    // Written so that a NaN fails.
    return value >= low && value <= high;
}

} // namespace

// True only for a nonzero, online, active display that is no recorded mirror source, in no mirror
// set, mirrors nothing, and still carries the given key, so a different display on the same
// identifier is refused.
bool ImageAdjustments::individual(DisplayID id, const QString& key) const
{
    if (id == 0)
        return false;
    platform::DisplayServices& displays = platform::current().displays();
    return displays.isOnline(id) && displays.isActive(id) && !mirrorSources_.contains(id) && !displays.isInMirrorSet(id)
        && displays.mirrorSource(id) == 0 && displayKey(id, displays).key == key;
}

std::optional<ColorEdit> ImageAdjustments::ownedEdit(DisplayID id, const QString& key, const QuartzCurves& current)
{
    auto it = edits_.find(id);
    if (it == edits_.end())
        return std::nullopt;
    // A verified record holds the tables actually read back, so it must match exactly. An
    // unverified one holds the requested tables and is compared within kTolerance.
    const float tolerance = it->second.verified ? 0.0f : kTolerance;
    if (it->second.key == key && QuartzCurves::matches(it->second.applied, current, tolerance))
        return it->second;
    // Something else replaced the tables: they are no longer ours to restore.
    edits_.erase(it);
    return std::nullopt;
}

void ImageAdjustments::apply(const OvraColorValues& values, const OvraDisplay& display)
{
    if (!within(values.gamma, 0.6, 1.6) || !within(values.warmth, 0, 1) || !within(values.contrast, 0.6, 1.4))
        throw AdjustmentError(QStringLiteral(u"Choose gamma 0.6–1.6, warmth 0–1, and contrast 0.6–1.4."));
    // Neutral values restore the saved original rather than installing a neutral curve.
    if (values == OvraColorValues::neutral()) {
        reset(display);
        return;
    }
    const DisplayID id = display.id;
    if (display.mirrorSource || !individual(id, display.key))
        throw AdjustmentError(kNotIndividual);

    const QuartzCurves current = QuartzCurves::reading(id);
    const std::optional<ColorEdit> owned = ownedEdit(id, display.key, current);
    if (owned && owned->values == values)
        return;
    // Always from the saved calibration, so edits never compound.
    const QuartzCurves base = owned ? owned->original : current;
    const QuartzCurves target = base.adjusting(values);

    // Rechecked immediately before each install, so tables are written only to a display that
    // still qualifies.
    if (!individual(id, display.key))
        throw AdjustmentError(kNotIndividual);
    target.install(id);
    // Recorded as unverified before the read-back, so the original tables are on record even if
    // reading fails.
    edits_[id] = ColorEdit{display.key, base, target, values, false};

    const QuartzCurves readBack = QuartzCurves::reading(id);
    if (QuartzCurves::matches(readBack, target, kTolerance)) {
        // Stores what was read back and marks it verified, so later ownership checks compare
        // exactly.
        edits_[id] = ColorEdit{display.key, base, readBack, values, true};
        return;
    }

    // The display shows something else: put back what was there before this call.
    if (!individual(id, display.key))
        throw AdjustmentError(kNotIndividual);
    current.install(id);
    const QuartzCurves restored = QuartzCurves::reading(id);
    // Restoration held: an earlier edit stays owned with the restored tables, otherwise the record
    // is dropped. Either way the caller gets an error.
    if (QuartzCurves::matches(restored, current, kTolerance)) {
        if (owned) {
            ColorEdit edit = *owned;
            edit.applied = restored;
            edit.verified = true;
            edits_[id] = edit;
        } else {
            edits_.erase(id);
        }
        throw AdjustmentError(QStringLiteral("%1 returned a different color table. The previous table was restored.").arg(desktopSubject()));
    }
    // Neither change was confirmed. The record keeps the original tables, so a later reset can
    // retry.
    edits_[id] = ColorEdit{display.key, base, restored, values, true};
    throw AdjustmentError(QStringLiteral(
        "%1 did not confirm the adjustment or restoration. Reset the image adjustments to retry.").arg(desktopSubject()));
}

void ImageAdjustments::reset(const OvraDisplay& display)
{
    const DisplayID id = display.id;
    auto it = edits_.find(id);
    // Only a record made under the same key is restored. Any other is left untouched.
    if (it == edits_.end() || it->second.key != display.key)
        return;
    if (display.mirrorSource || !individual(id, display.key))
        throw AdjustmentError(kNotIndividual);
    const QuartzCurves current = QuartzCurves::reading(id);
    const std::optional<ColorEdit> owned = ownedEdit(id, display.key, current);
    if (!owned)
        return;
    if (!individual(id, display.key))
        throw AdjustmentError(kNotIndividual);
    owned->original.install(id);
    const QuartzCurves readBack = QuartzCurves::reading(id);
    if (QuartzCurves::matches(readBack, owned->original, kTolerance)) {
        edits_.erase(id);
        return;
    }
    // Restoration was not confirmed. The record keeps what was read back, so a later reset
    // retries.
    ColorEdit edit = *owned;
    edit.applied = readBack;
    edit.verified = true;
    edits_[id] = edit;
    throw AdjustmentError(QStringLiteral("%1 did not confirm restoration of the saved calibration.").arg(desktopSubject()));
}

void ImageAdjustments::reconcile(const std::vector<OvraDisplay>& displays)
{
    // Mirror sources come only from the latest list and feed individual().
    mirrorSources_.clear();
    for (const OvraDisplay& d : displays)
        if (d.mirrorSource)
            mirrorSources_.insert(*d.mirrorSource);

    // Identifiers are copied first because the loop may move and erase records.
    std::vector<DisplayID> ids;
    for (const auto& entry : edits_)
        ids.push_back(entry.first);
    for (DisplayID id : ids) {
        auto it = edits_.find(id);
        if (it == edits_.end())
            continue;
        const QString key = it->second.key;
        DisplayID target = id;
        bool listedHere = false;
        const OvraDisplay* only = nullptr;
        int withKey = 0;
        for (const OvraDisplay& d : displays) {
            if (d.key != key)
                continue;
            listedHere = listedHere || d.id == id;
            only = &d;
            ++withKey;
        }
        // Example: a record under id 5 with key K, and a list whose only K display is id 9 with no
        // record, moves to 9. Two K displays, or an existing record for 9, keep it under 5.
        if (!listedHere && withKey == 1 && !edits_.contains(only->id)) {
            // The display came back under another identifier.
            target = only->id;
            edits_[target] = std::move(it->second);
            edits_.erase(it);
        }
        if (!individual(target, key))
            continue;
        try {
            // Called for its side effect of erasing the record once the tables no longer match.
            // Read errors are ignored, so one display cannot stop the rest.
            ownedEdit(target, key, QuartzCurves::reading(target));
        } catch (const AdjustmentError&) {
        }
    }
}

void ImageAdjustments::shutdown()
{
    // Restores only displays that still qualify and still show the recorded tables. Errors are
    // skipped so the other displays are still restored.
    for (const auto& [id, edit] : edits_) {
        try {
            if (!individual(id, edit.key))
                continue;
            const QuartzCurves current = QuartzCurves::reading(id);
            const float tolerance = edit.verified ? 0.0f : kTolerance;
            if (!QuartzCurves::matches(edit.applied, current, tolerance))
                continue;
            edit.original.install(id);
            QuartzCurves::reading(id);
        } catch (const AdjustmentError&) {
        }
    }
    // Every record is dropped, restored or not.
    edits_.clear();
}

} // namespace vantile
