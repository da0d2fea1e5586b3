/*
 * Stores a favourite mode as JSON: an upper-case UUID without braces, the screen text, and the
 * mode as a nested object. decode throws std::invalid_argument at the first missing or mistyped
 * key.
 */
#include "display/model.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vantile {

QJsonObject FavoriteMode::encode() const
{
    return {{"id", id.toString(QUuid::WithoutBraces).toUpper()}, {"screen", screen}, {"mode", mode.encode()}};
}

FavoriteMode FavoriteMode::decode(const QJsonObject& o)
{
    FavoriteMode f;
    QJsonValue id = o.value("id");
    f.id = QUuid::fromString(id.toString());
    // A non-string id reads as empty text and a null UUID, and both are refused; the isString test
    // also rejects a string that only happens to parse.
    if (!id.isString() || f.id.isNull())
        throw std::invalid_argument("missing or invalid \"id\"");
    QJsonValue screen = o.value("screen");
    if (!screen.isString())
        throw std::invalid_argument("missing or invalid \"screen\"");
    f.screen = screen.toString();
    QJsonValue mode = o.value("mode");
    if (!mode.isObject())
        throw std::invalid_argument("missing or invalid \"mode\"");
    f.mode = OvraMode::decode(mode.toObject());
    return f;
}

} // namespace vantile
