#pragma once

#include "platform/display_services.h"
#include "platform/geometry.h"
#include "platform/same_rate.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vantile {

using DisplayID = platform::DisplayID;
using platform::Point;
using platform::Rect;

// One display mode. A supplemental HiDPI mode (one only the window server's own table
// knows) carries its table number and an id of 2^32 plus that number, beyond every
// ordinary mode id.
struct OvraMode {
    std::int64_t id = 0;
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double hz = 0;
    std::optional<std::int32_t> nativeNumber;

    bool operator==(const OvraMode&) const = default;

    bool isHiDPI() const { return width < pixelWidth && height < pixelHeight; }
    QString modeLabel(const QLocale& locale = QLocale::system()) const;
    QString rateLabel(const QLocale& locale = QLocale::system()) const;

    QJsonObject encode() const;
    // Throws std::invalid_argument when a required key is missing or has the wrong type.
    static OvraMode decode(const QJsonObject& object);
};

using platform::kSameRoundedRate;
using platform::kSameShownRate;
using platform::kSameTimingRate;

// The same point and pixel sizes.
bool sameSizes(const OvraMode& a, const OvraMode& b);
// The same mode: the same sizes, and rates within `rateTolerance` (one of the named ones).
bool sameMode(const OvraMode& a, const OvraMode& b, double rateTolerance);

constexpr std::int64_t kSupplementalModeBase = std::int64_t(1) << 32;

struct OvraDisplay {
    DisplayID id = 0;
    QString key;
    QString name;
    bool builtIn = false;
    bool isMain = false;
    std::optional<DisplayID> mirrorSource;
    Rect bounds;
    std::optional<OvraMode> current;
    std::vector<OvraMode> modes;
    std::optional<int> defaultLogicalWidth;

    // Steps of the resolution slider: one mode per point size that matches the current
    // mode's HiDPI-ness, rate and aspect ratio.
    std::vector<OvraMode> sliderModes() const;
    // The rates offered for the current size, highest first.
    std::vector<OvraMode> refreshModes() const;
};

struct FavoriteMode {
    QUuid id;
    QString screen;
    OvraMode mode;

    bool operator==(const FavoriteMode&) const = default;
    QJsonObject encode() const;
    static FavoriteMode decode(const QJsonObject& object);
};

struct RestorableScreen {
    DisplayID id = 0;
    QString key;
    QString name;
    bool builtIn = false;
    QDateTime time;
};

enum class OvraEdge { left, right, above, below };

QString rawValue(OvraEdge edge);
std::optional<OvraEdge> edgeFromRaw(const QString& raw);

// The name of a display across sessions: its UUID, or for a display without one a
// session-only text from its identifier, vendor, model and serial number.
struct DisplayKey {
    QString key;
    std::optional<std::string> uuid;
};
DisplayKey displayKey(DisplayID id, platform::DisplayServices& services);

} // namespace vantile

template <>
struct std::hash<vantile::OvraMode> {
    std::size_t operator()(const vantile::OvraMode& mode) const noexcept;
};
