/*
 * Acts on virtual screens through the virtual screen service, and keeps an open preview from
 * outliving a live screen: before such a screen is released or forgotten, any open preview is
 * finished without keeping it. Connecting, releasing and forgetting all reload the state so its
 * display list follows the service. Creating a screen reloads, points the settings at the new
 * screen if it is already listed, and, given a mirror key, spawns a pairing task. That task polls
 * the display list a fixed number of times and mirrors the keyed display onto the new screen once
 * both are listed and no preview is open.
 */
#include "state/virtual_screen_actions.h"

#include "display/display_state.h"
#include "state/ovra_state.h"
#include "state/previewed_changes.h"
#include "state/state_services.h"

#include <algorithm>
#include <set>

namespace vantile {

// Does nothing for a display the state does not accept as current, or one the virtual screen
// service does not list as its own, such as a physical display.
void VirtualScreenActions::removeVirtual(const OvraDisplay& display)
{
    if (!state_.current(display))
        return;
    if (!state_.services_->virtualScreens.displayIDs().contains(display.id))
        return;
    // The revert runs while the screen still exists.
    if (state_.previewed_->previewOpen())
        state_.previewed_->finishPreview(false);
    state_.services_->virtualScreens.release(display.id);
    state_.queueRefresh();
}

void VirtualScreenActions::closePreviewFor(const VirtualProfile& profile)
{
    // A profile with no live screen leaves an open preview alone.
    if (state_.services_->virtualScreens.connectedID(profile) && state_.previewed_->previewOpen())
        state_.previewed_->finishPreview(false);
}

void VirtualScreenActions::toggleConnection(const VirtualProfile& profile)
{
    VirtualScreens& screens = state_.services_->virtualScreens;
    // A live ID means this toggle releases the screen; no ID means it connects one.
    if (const std::optional<DisplayID> live = screens.connectedID(profile)) {
        const auto listed = std::find_if(state_.displays_.begin(), state_.displays_.end(),
                                         [&](const OvraDisplay& d) { return d.id == *live; });
        if (listed != state_.displays_.end()) {
            // Goes through removeVirtual, so its checks and its preview revert apply. That call
            // also queues a refresh, and this method queues another after reloading.
            removeVirtual(OvraDisplay(*listed));
        } else {
            // Live but not listed yet: released here, after an open preview is reverted, as
            // removing a listed one does.
            if (state_.previewed_->previewOpen())
                state_.previewed_->finishPreview(false);
            screens.release(*live);
        }
    } else {
        // On a failed connect, nothing is reloaded or refreshed.
        try {
            screens.connect(profile);
        } catch (const std::exception& error) {
            state_.reportError(error);
            return;
        }
    }
    // Reloads after either branch, so displays_ picks up the change before the refresh.
    state_.reload();
    state_.queueRefresh();
}

void VirtualScreenActions::forget(const VirtualProfile& profile)
{
    // A live screen goes only after an open preview is reverted, as removing one does.
    closePreviewFor(profile);
    state_.services_->virtualScreens.forget(profile);
    state_.reload();
}

void VirtualScreenActions::create(std::int64_t width, std::int64_t height, bool hiDPI, const QString& name,
                                  bool reconnectOnLaunch, const QString& mirrorKey)
{
    VirtualScreens& screens = state_.services_->virtualScreens;
    // A snapshot of the service's IDs, taken so the screen that appears can be found afterwards.
    const std::set<DisplayID> before = screens.displayIDs();
    const DisplayID created = screens.create(width, height, hiDPI, name, true, reconnectOnLaunch);
    state_.reload();
    // Stays none when the reload does not yet list the new screen, which clears the settings
    // target.
    std::optional<QString> listedKey;
    for (const OvraDisplay& d : state_.displays_)
        if (d.id == created) {
            listedKey = d.key;
            break;
        }
    state_.setSettingsTarget(listedKey);
    state_.queueRefresh();
    const std::set<DisplayID> after = screens.displayIDs();
    // The pairing uses the ID that appeared in the service's set, for example 9 when the set goes
    // from {5} to {5, 9}. With no new ID, or an empty mirror key, there is no pairing.
    const auto added = std::find_if(after.begin(), after.end(), [&](DisplayID id) { return !before.contains(id); });
    if (added != after.end() && !mirrorKey.isEmpty())
        startPairing(*added, mirrorKey);
}

void VirtualScreenActions::startPairing(DisplayID screen, const QString& mirrorKey)
{
    auto body = [this, guard = state_.lifetime_.guard(), screen, mirrorKey]() -> async::Task<> {
        // Each attempt waits first, and the wait ignores cancellation. Pairing can therefore take
        // up to kPairingAttempts times kPairingInterval before giving up.
        for (int attempt = 1; attempt <= OvraState::kPairingAttempts; ++attempt) {
            co_await async::sleepIgnoringCancel(OvraState::kPairingInterval);
            // Quitting never starts a preview.
            if (!guard || state_.shuttingDown_)
                co_return;
            // A screen released in the meantime ends pairing quietly, with no message.
            if (!state_.services_->virtualScreens.displayIDs().contains(screen))
                co_return;
            std::vector<OvraDisplay> listed;
            try {
                // A failed listing leaves the list empty, so this attempt counts as not found.
                listed = DisplaySystem::list();
            } catch (const std::exception&) {
            }
            const auto source = std::find_if(listed.begin(), listed.end(), [&](const OvraDisplay& d) {
                // The new screen counts only once it has a current mode.
                return d.id == screen && d.current.has_value();
            });
            const auto target = std::find_if(listed.begin(), listed.end(),
                                             [&](const OvraDisplay& d) { return d.key == mirrorKey; });
            // While a preview is open a mirror change would only bring it forward and the
            // pairing would be lost: that counts as not found yet.
            const bool previewOpen = state_.countdown_.has_value();
            if (source != listed.end() && target != listed.end() && !previewOpen) {
                // Mirrors target onto the new screen as its source, through the state's own mirror
                // action.
                state_.mirror(*target, *source);
                co_return;
            }
        }
        // Reached only when every attempt finds nothing. An exit through the guard, shutdown or
        // release returns earlier and reports nothing.
        state_.report(OvraState::tr(
            "The virtual screen was created. Open Mirror Display to pair it after macOS finishes connecting."));
    };
    async::spawn(std::move(body));
}

} // namespace vantile
