/*
 * Carries out the state's whole-display actions that open no preview, reading and writing the
 * owning state's fields directly. Favourite modes live twice: as the state's published list and as
 * a compact JSON array in the user defaults, and toggling updates both. Disconnect and reconnect
 * go through the connection service, then republish the service's own disconnected list and queue
 * a refresh. A service failure is reported through the state and leaves the published values as
 * they were. Streams are started in a detached task that reports its own failure, and stopped
 * directly.
 */
#include "state/state_actions.h"

#include "state/ovra_state.h"
#include "state/previewed_changes.h"
#include "state/state_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace vantile {
namespace {

// Both toggleFavorite and isFavorite use this one test, so they always agree on which record
// stands for a mode.
bool matches(const FavoriteMode& favorite, const OvraDisplay& display, const OvraMode& mode)
{
    // A renumbered or re-rounded mode stays a favourite.
    return favorite.screen == display.key && sameMode(favorite.mode, mode, kSameRoundedRate);
}

// None when a record cannot be written faithfully: the JSON writer turns a rate that is not
// finite into null, and the whole stored list would then fail to decode at the next launch.
std::optional<QByteArray> encodeFavorites(const FavoriteModes& favorites)
{
    QJsonArray list;
    for (const FavoriteMode& f : favorites) {
        // One record with a bad rate rejects the whole list rather than being dropped, so the
        // store never receives a list missing an entry.
        if (!std::isfinite(f.mode.hz))
            return std::nullopt;
        list.append(f.encode());
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

// Works on a copy, so the state's list changes only through setFavorites, after the store write
// has been tried. Only the first matching record is erased. A new record gets a fresh UUID and the
// display's key, so it is tied to that one screen.
void StateActions::toggleFavorite(const OvraDisplay& display, const OvraMode& mode)
{
    FavoriteModes list = state_.favorites_;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const FavoriteMode& f) { return matches(f, display, mode); });
    if (found != list.end())
        list.erase(found);
    else
        list.push_back(FavoriteMode{QUuid::createUuid(), display.key, mode});
    // A list that cannot be encoded is not stored; the published list still changes.
    if (const std::optional<QByteArray> data = encodeFavorites(list))
        state_.defaults_.setData(*data, QString::fromLatin1(OvraState::kFavoritesKey));
    // Runs even when the write was skipped or failed, so the list in memory can differ from the
    // stored one until a later write succeeds.
    state_.setFavorites(std::move(list));
}

bool StateActions::isFavorite(const OvraDisplay& display, const OvraMode& mode) const
{
    return std::any_of(state_.favorites_.begin(), state_.favorites_.end(),
                       [&](const FavoriteMode& f) { return matches(f, display, mode); });
}

// A display counts as confirmed physical only when its brightness sample came by the kApple or
// kMonitor method. Displays with a sample by any other method, or with no sample at all, are left
// out.
DisplayIDs StateActions::confirmedPhysicalIDs() const
{
    DisplayIDs ids;
    for (const auto& [id, sample] : state_.samples_)
        if (sample.method == brightness::kApple || sample.method == brightness::kMonitor)
            ids.insert(id);
    return ids;
}

void StateActions::disconnect(const OvraDisplay& display)
{
    // Same rule as previewChange: while a preview is open, the user is brought back to it and
    // nothing is disconnected.
    if (state_.previewed_->previewOpen()) {
        if (state_.presentPreview)
            state_.presentPreview();
        return;
    }
    try {
        // Gets the same three inputs that canDisconnect passes, so the check and the action judge
        // a display alike.
        state_.services_->connections.disconnect(display, state_.displays_, state_.services_->virtualScreens.displayIDs(), confirmedPhysicalIDs());
    } catch (const std::exception& error) {
        state_.reportError(error);
        return;
    }
    // The list is read back from the service rather than edited here, so it shows exactly what the
    // service recorded.
    state_.setDisconnected(state_.services_->connections.disconnected());
    state_.queueRefresh();
}

// Unlike disconnect, this runs even while a preview is open.
void StateActions::reconnect(const RestorableScreen& screen)
{
    try {
        state_.services_->connections.reconnect(screen);
    } catch (const std::exception& error) {
        state_.reportError(error);
        return;
    }
    state_.setDisconnected(state_.services_->connections.disconnected());
    state_.queueRefresh();
}

bool StateActions::canDisconnect(const OvraDisplay& display) const
{
    return state_.services_->connections.canDisconnect(display, state_.displays_,
                                                      state_.services_->virtualScreens.displayIDs(),
                                                      confirmedPhysicalIDs());
}

// ---- streams ----

void StateActions::startStream(const OvraDisplay& source, const std::optional<OvraDisplay>& destination)
{
    // A display that the state does not accept as current starts nothing.
    if (!state_.current(source))
        return;
    // Only the IDs are captured, because the references passed in need not outlive the call while
    // the task runs later.
    const DisplayID sourceID = source.id;
    const std::optional<DisplayID> destinationID = destination ? std::optional<DisplayID>(destination->id) : std::nullopt;
    // Not kept: the task lives until the stream has started or failed. Every failure is
    // reported, the cancellation error too.
    auto body = [this, guard = state_.lifetime_.guard(), sourceID, destinationID]() -> async::Task<> {
        std::optional<QString> failure;
        try {
            co_await state_.services_->streams.open(sourceID, destinationID);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Once the state's lifetime guard has lapsed, a failure is dropped, since state_ can no
        // longer be used.
        if (failure && guard)
            state_.report(*failure);
    };
    async::spawn(std::move(body));
}

void StateActions::stopStreams(const OvraDisplay& source)
{
    state_.services_->streams.stop(source.id);
}

void StateActions::stopAllStreams()
{
    state_.services_->streams.stopAll();
}

} // namespace vantile
