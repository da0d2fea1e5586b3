/*
 * Compares modes by size and rate, maps arrangement edges to and from their stored words, and
 * works out the key of a display.
 */
#include "display/model.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vantile {

bool sameSizes(const OvraMode& a, const OvraMode& b)
{
    return a.width == b.width && a.height == b.height && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight;
}

bool sameMode(const OvraMode& a, const OvraMode& b, double rateTolerance)
{
    return sameSizes(a, b) && platform::sameRate(a.hz, b.hz, rateTolerance);
}

QString rawValue(OvraEdge edge)
{
    switch (edge) {
    case OvraEdge::left:
        return QStringLiteral("left");
    case OvraEdge::right:
        return QStringLiteral("right");
    case OvraEdge::above:
        return QStringLiteral("above");
    case OvraEdge::below:
        return QStringLiteral("below");
    }
    // Only a value outside the four enumerators reaches this line, and the empty text it returns
    // matches no edge.
    return {};
}

std::optional<OvraEdge> edgeFromRaw(const QString& raw)
{
    // The match is exact, so "Left" or " left" gives no edge.
    for (OvraEdge e : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below})
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

DisplayKey displayKey(DisplayID id, platform::DisplayServices& services)
{
    // Without a UUID the key is made from the identifier and the numbers. Identifier 3, vendor 16,
    // model 7 and serial 0 give "session-3-16-7-0", which stops matching once the identifier
    // changes.
    if (auto uuid = services.uuid(id))
        return {QString::fromStdString(*uuid), uuid};
    return {QStringLiteral("session-%1-%2-%3-%4")
                .arg(id)
                .arg(services.vendorNumber(id))
                .arg(services.modelNumber(id))
                .arg(services.serialNumber(id)),
            std::nullopt};
}

} // namespace vantile
