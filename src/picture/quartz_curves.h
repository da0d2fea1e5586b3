#pragma once

#include "display/model.h"
#include "display/model_picture.h"

#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <vector>

namespace vantile {

// The error of image adjustments and of the HDR switch; what() is the sentence the user reads.
class AdjustmentError : public std::runtime_error {
public:
    explicit AdjustmentError(const QString& message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromUtf8(what()); }
};

// A display's three transfer tables (red, green, blue), of one length N with 2 <= N <= 65536
// and entries in 0...1.
struct QuartzCurves {
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;

    bool operator==(const QuartzCurves&) const = default;

    // The tables the display uses now. Throws AdjustmentError.
    static QuartzCurves reading(DisplayID display);
    // Throws AdjustmentError when the display refuses them.
    void install(DisplayID display) const;
    // These tables resampled for the values: the input position of entry i is bent by the
    // gamma, spread around the middle by the contrast and pulled down by the warmth (green
    // and blue only), then read from these tables with linear interpolation.
    QuartzCurves adjusting(const OvraColorValues& values) const;
    // Same length, and every entry within the tolerance of its counterpart (NaN never matches).
    static bool matches(const QuartzCurves& a, const QuartzCurves& b, float tolerance);
};

} // namespace vantile
