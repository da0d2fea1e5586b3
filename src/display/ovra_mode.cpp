/*
 * Builds the user-facing labels of a display mode and converts modes to and from JSON with strict
 * integer checks on decode. It also defines a hash mixing id, sizes, rate and nativeNumber so
 * modes can key unordered containers.
 */
#include "display/model.h"

#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace vantile {
namespace {

std::int64_t requiredInteger(const QJsonObject& object, const char* key)
{
    QJsonValue v = object.value(QLatin1String(key));
    double d = v.toDouble();
    // Rejects non-numbers, fractions and magnitudes above 2^53, beyond which a double no longer
    // holds every integer exactly. A missing key reads as undefined and fails isDouble.
    if (!v.isDouble() || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
        throw std::invalid_argument(std::string("missing or invalid \"") + key + "\"");
    return std::int64_t(d);
}

int requiredInt(const QJsonObject& object, const char* key)
{
    std::int64_t v = requiredInteger(object, key);
    if (v < INT32_MIN || v > INT32_MAX)
        throw std::invalid_argument(std::string("\"") + key + "\" is out of range");
    return int(v);
}

} // namespace

QString OvraMode::rateLabel(const QLocale& locale) const
{
    // Zero, negative and NaN rates all show the default text, since the negated test is also true
    // for NaN.
    if (!(hz > 0))
        return QStringLiteral("System default");
    // Two decimals, then trailing zero digits are cut and a bare decimal point is dropped. 59.94
    // stays, 60.00 becomes 60 and 29.50 becomes 29.5, in the locale's own digits and separator.
    QString text = locale.toString(hz, 'f', 2);
    QString point = locale.decimalPoint();
    if (qsizetype at = text.lastIndexOf(point); at >= 0) {
        qsizetype end = text.size();
        while (end > at + point.size() && text[end - 1] == locale.zeroDigit())
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    return text + QStringLiteral(" Hz");
}

QString OvraMode::modeLabel(const QLocale& locale) const
{
    return QString::number(width) + QStringLiteral(" × ") + QString::number(height) + QStringLiteral(" · ")
        + (isHiDPI() ? QStringLiteral("HiDPI") : QStringLiteral("1×")) + QStringLiteral(" · ") + rateLabel(locale);
}

QJsonObject OvraMode::encode() const
{
    QJsonObject o{{"id", double(id)},
                  {"width", width},
                  {"height", height},
                  {"pixelWidth", pixelWidth},
                  {"pixelHeight", pixelHeight},
                  {"hz", hz}};
    if (nativeNumber)
        o["nativeNumber"] = *nativeNumber;
    return o;
}

OvraMode OvraMode::decode(const QJsonObject& o)
{
    OvraMode m;
    m.id = requiredInteger(o, "id");
    m.width = requiredInt(o, "width");
    m.height = requiredInt(o, "height");
    m.pixelWidth = requiredInt(o, "pixelWidth");
    m.pixelHeight = requiredInt(o, "pixelHeight");
    QJsonValue hz = o.value("hz");
    if (!hz.isDouble())
        throw std::invalid_argument("missing or invalid \"hz\"");
    m.hz = hz.toDouble();
    // A null nativeNumber counts as absent; any other value must be an int in range.
    if (o.contains("nativeNumber") && !o.value("nativeNumber").isNull())
        m.nativeNumber = requiredInt(o, "nativeNumber");
    return m;
}

} // namespace vantile

std::size_t std::hash<vantile::OvraMode>::operator()(const vantile::OvraMode& m) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(m.id);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int>{}(m.width));
    mix(std::hash<int>{}(m.height));
    mix(std::hash<int>{}(m.pixelWidth));
    mix(std::hash<int>{}(m.pixelHeight));
    mix(std::hash<double>{}(m.hz));
    // The +1 keeps a present value whose hash is zero apart from the absent case's 0.
    mix(m.nativeNumber ? std::hash<std::int32_t>{}(*m.nativeNumber) + 1 : 0);
    return h;
}
