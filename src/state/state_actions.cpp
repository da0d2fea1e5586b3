#include "state/ovra_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace vantile {
namespace {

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
        if (!std::isfinite(f.mode.hz))
            return std::nullopt;
        list.append(f.encode());
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

} // namespace

void OvraState::toggleFavorite(const OvraDisplay& display, const OvraMode& mode)
{
    FavoriteModes list = favorites_;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const FavoriteMode& f) { return matches(f, display, mode); });
    if (found != list.end())
        list.erase(found);
    else
        list.push_back(FavoriteMode{QUuid::createUuid(), display.key, mode});
    // A list that cannot be encoded is not stored; the published list still changes.
    if (const std::optional<QByteArray> data = encodeFavorites(list))
        defaults_.setData(*data, QString::fromLatin1(kFavoritesKey));
    setFavorites(std::move(list));
}

bool OvraState::isFavorite(const OvraDisplay& display, const OvraMode& mode) const
{
    return std::any_of(favorites_.begin(), favorites_.end(),
                       [&](const FavoriteMode& f) { return matches(f, display, mode); });
}

DisplayIDs OvraState::confirmedPhysicalIDs() const
{
    DisplayIDs ids;
    for (const auto& [id, sample] : samples_)
        if (sample.method == brightness::kApple || sample.method == brightness::kMonitor)
            ids.insert(id);
    return ids;
}

void OvraState::disconnect(const OvraDisplay& display)
{
    if (previewOpen()) {
        if (presentPreview)
            presentPreview();
        return;
    }
    try {
        connections_.disconnect(display, displays_, virtualScreens_.displayIDs(), confirmedPhysicalIDs());
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    setDisconnected(connections_.disconnected());
    queueRefresh();
}

void OvraState::reconnect(const RestorableScreen& screen)
{
    try {
        connections_.reconnect(screen);
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    setDisconnected(connections_.disconnected());
    queueRefresh();
}

} // namespace vantile
