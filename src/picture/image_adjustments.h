#pragma once

#include "async/task.h"
#include "async/weak_guard.h"
#include "display/model.h"
#include "picture/quartz_curves.h"

#include <QString>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace vantile {

// One edited display: the calibration to restore and the tables believed to be in place.
struct ColorEdit {
    QString key;            // the display's key at the time of the edit
    QuartzCurves original;  // the tables before the first edit: the calibration to restore
    QuartzCurves applied;   // the tables on the display now, as it reported them once verified
    OvraColorValues values; // what produced `applied`
    bool verified = false;  // the display confirmed `applied`
};

// Gamma, warmth and contrast of the displays through their transfer tables, and their native
// HDR switch. Keeps every edit so that it tells its own tables from tables something else
// installed later, never compounds edits, and puts the saved calibration back on reset and at
// quit. Main thread only.
class ImageAdjustments {
public:
    static constexpr float kTolerance = 0.0041f;
    static constexpr std::chrono::milliseconds kHDRConfirmInterval{150};
    static constexpr int kHDRConfirmSleeps = 20;

    ImageAdjustments() = default;
    ImageAdjustments(const ImageAdjustments&) = delete;
    ImageAdjustments& operator=(const ImageAdjustments&) = delete;

    // Installs the values on the display; neutral values mean reset. Throws AdjustmentError.
    void apply(const OvraColorValues& values, const OvraDisplay& display);
    // Reinstalls the saved calibration and forgets the edit. Throws AdjustmentError.
    void reset(const OvraDisplay& display);
    // After each reload, with the listed displays: follows an edit to its display's new
    // identifier and drops edits whose tables something else replaced.
    void reconcile(const std::vector<OvraDisplay>& displays);
    // Restores every calibration still owned and forgets all edits; reports nothing.
    void shutdown();

    // Whether the display can be adjusted on its own: online, active, outside every mirror
    // set, and still the display with this key.
    bool individual(DisplayID id, const QString& key) const;
    // The display's edit while its tables are still the ones installed here; otherwise the edit
    // is dropped and none is returned.
    std::optional<ColorEdit> ownedEdit(DisplayID id, const QString& key, const QuartzCurves& current);

    // The display's native HDR state; none when it has no switchable native HDR.
    std::optional<bool> hdrEnabled(const OvraDisplay& display) const;
    // Switches native HDR and returns once the display shows the requested state. Throws
    // AdjustmentError, or async::CancellationError when the waiting task is cancelled or this
    // object goes away meanwhile.
    async::Task<> setHDR(bool enabled, OvraDisplay display);

    const std::map<DisplayID, ColorEdit>& edits() const { return edits_; }
    const std::set<DisplayID>& mirrorSources() const { return mirrorSources_; }
    const std::set<QString>& switchingHDR() const { return switchingHDR_; }

private:
    bool hdrConfirmed(DisplayID id, const QString& key, bool enabled) const;

    std::map<DisplayID, ColorEdit> edits_;
    std::set<DisplayID> mirrorSources_;
    std::set<QString> switchingHDR_;
    // An HDR switch outlives the call that started it; it checks this after every sleep.
    async::Lifetime lifetime_;
};

} // namespace vantile
