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
    if (!(hz > 0))
        return QStringLiteral("System default");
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
    if (o.contains("nativeNumber") && !o.value("nativeNumber").isNull())
        m.nativeNumber = requiredInt(o, "nativeNumber");
    return m;
}

bool sameSizes(const OvraMode& a, const OvraMode& b)
{
    return a.width == b.width && a.height == b.height && a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight;
}

bool sameMode(const OvraMode& a, const OvraMode& b, double rateTolerance)
{
    return sameSizes(a, b) && platform::sameRate(a.hz, b.hz, rateTolerance);
}

std::vector<OvraMode> OvraDisplay::sliderModes() const
{
    if (!current)
        return {};
    const double aspect = double(current->width) / double(current->height);
    std::vector<OvraMode> kept;
    for (const OvraMode& m : modes) {
        if (m.isHiDPI() != current->isHiDPI() || !platform::sameRate(m.hz, current->hz, kSameShownRate))
            continue;
        if (!(std::fabs(double(m.width) / double(m.height) - aspect) < 0.025))
            continue;
        kept.push_back(m);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const OvraMode& a, const OvraMode& b) { return a.width < b.width; });
    std::vector<OvraMode> steps;
    std::set<std::pair<int, int>> seen;
    for (const OvraMode& m : kept)
        if (seen.insert({m.width, m.height}).second)
            steps.push_back(m);
    return steps;
}

std::vector<OvraMode> OvraDisplay::refreshModes() const
{
    if (!current)
        return {};
    std::vector<OvraMode> kept;
    for (const OvraMode& m : modes)
        if (m.width == current->width && m.height == current->height && m.pixelWidth == current->pixelWidth
            && m.pixelHeight == current->pixelHeight)
            kept.push_back(m);
    std::stable_sort(kept.begin(), kept.end(), [](const OvraMode& a, const OvraMode& b) { return a.hz > b.hz; });
    return kept;
}

QJsonObject FavoriteMode::encode() const
{
    return {{"id", id.toString(QUuid::WithoutBraces).toUpper()}, {"screen", screen}, {"mode", mode.encode()}};
}

FavoriteMode FavoriteMode::decode(const QJsonObject& o)
{
    FavoriteMode f;
    QJsonValue id = o.value("id");
    f.id = QUuid::fromString(id.toString());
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
    return {};
}

std::optional<OvraEdge> edgeFromRaw(const QString& raw)
{
    for (OvraEdge e : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below})
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

DisplayKey displayKey(DisplayID id, platform::DisplayServices& services)
{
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

std::size_t std::hash<vantile::OvraMode>::operator()(const vantile::OvraMode& m) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(m.id);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int>{}(m.width));
    mix(std::hash<int>{}(m.height));
    mix(std::hash<int>{}(m.pixelWidth));
    mix(std::hash<int>{}(m.pixelHeight));
    mix(std::hash<double>{}(m.hz));
    mix(m.nativeNumber ? std::hash<std::int32_t>{}(*m.nativeNumber) + 1 : 0);
    return h;
}
