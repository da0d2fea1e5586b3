#pragma once

#include "async/task.h"
#include "display/model.h"

#include <functional>
#include <optional>

namespace vantile {

class OvraState;

// The state's changes that open a preview, the preview's countdown and its end. Part of
// OvraState, which forwards to it.
class PreviewedChanges {
public:
    explicit PreviewedChanges(OvraState& state) : state_(state) { }

    bool previewOpen() const;
    void previewChange(const std::function<void()>& change);
    void changeMode(const OvraDisplay& display, const OvraMode& mode);
    void mirror(const OvraDisplay& display, const std::optional<OvraDisplay>& source);
    void moveDisplay(const OvraDisplay& display, const OvraDisplay& other, OvraEdge edge);
    void rotate(const OvraDisplay& display, int degrees);
    void makeMain(const OvraDisplay& display);
    void finishPreview(bool keep);
    void cancelCountdown() { timerTask_.cancel(); }

private:
    friend struct OvraStateProbe; // tests look at the countdown's task

    async::TaskHandle startCountdown();

    OvraState& state_;
    async::TaskHandle timerTask_;
};

} // namespace vantile
