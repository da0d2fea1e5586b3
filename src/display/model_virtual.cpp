/*
 * Converts a saved virtual screen to and from JSON. Decoding checks each key's presence and type
 * through small helpers and throws std::invalid_argument naming the first key that fails, so a
 * partly valid object never yields a profile.
 */
#include "display/model_virtual.h"

#include <QJsonValue>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace vantile {
namespace {

std::int64_t integerValue(const QJsonValue& value, const char* key)
{
    // The NaN fallback makes a non-numeric value fail the finite test as well as isDouble. The
    // lower bound -2^63 is accepted and 2^63 is excluded, so 1.5 or 1e19 throws while 4096.0
    // returns 4096.
    const double d = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    // 2^63 is the first double beyond the range.
    if (!value.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0
        || d >= 9223372036854775808.0)
        throw std::invalid_argument(std::string("not an integer: ") + key);
    return std::int64_t(d);
}

QJsonValue required(const QJsonObject& object, const char* key)
{
    // find rather than value, so a key present with null is returned and then fails the caller's
    // type check instead of being reported as missing.
    const auto it = object.find(QLatin1String(key));
    if (it == object.end())
        throw std::invalid_argument(std::string("missing: ") + key);
    return *it;
}

bool booleanValue(const QJsonValue& value, const char* key)
{
    if (!value.isBool())
        throw std::invalid_argument(std::string("not a Boolean: ") + key);
    return value.toBool();
}

} // namespace

QJsonObject VirtualProfile::encode() const
{
    return QJsonObject{{QStringLiteral("id"), double(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("width"), double(width)},
                       {QStringLiteral("height"), double(height)},
                       {QStringLiteral("hiDPI"), hiDPI},
                       {QStringLiteral("reconnectOnLaunch"), reconnectOnLaunch}};
}

VirtualProfile VirtualProfile::decode(const QJsonObject& object)
{
    VirtualProfile p;
    // Read as a 64-bit integer first, so negatives and values above 4294967295 are rejected before
    // narrowing to uint32.
    const std::int64_t id = integerValue(required(object, "id"), "id");
    if (id < 0 || id > std::int64_t(std::numeric_limits<std::uint32_t>::max()))
        throw std::invalid_argument("id out of range");
    p.id = std::uint32_t(id);
    const QJsonValue name = required(object, "name");
    if (!name.isString())
        throw std::invalid_argument("not a string: name");
    p.name = name.toString();
    // Width and height keep the full int64 range; no sign or size check is made here.
    p.width = integerValue(required(object, "width"), "width");
    p.height = integerValue(required(object, "height"), "height");
    p.hiDPI = booleanValue(required(object, "hiDPI"), "hiDPI");
    p.reconnectOnLaunch = booleanValue(required(object, "reconnectOnLaunch"), "reconnectOnLaunch");
    return p;
}

} // namespace vantile
