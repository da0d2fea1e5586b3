/*
 * Checks QuartzCurves::adjusting, which resamples the red, green and blue calibration tables under
 * gamma, warmth and contrast, against expected entries worked out by hand. It then checks the
 * tolerance rule of matches and the JSON form of OvraColorValues. Each adjusting case feeds the
 * same table to all three channels, so one expectation can stand for every channel that warmth
 * leaves alone.
 */
#include "picture/quartz_curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantile {
namespace {

// Produces evenly spaced values from 0 to 1. n must be at least 2, since with n of 1 the single
// entry is 0/0.
std::vector<float> straight(std::size_t n)
{
    std::vector<float> t(n);
    for (std::size_t i = 0; i < n; ++i)
        t[i] = float(double(i) / double(n - 1));
    return t;
}

QuartzCurves same(const std::vector<float>& t) { return {t, t, t}; }

TEST(Adjusting, FollowsTheResamplingRuleEntryForEntry)
{
    struct Case {
        const char* what;
        std::vector<float> base;
        // Braced in the order gamma, warmth, contrast, as the case names show.
        OvraColorValues values;
        std::vector<float> red, green, blue;
    };
    const std::vector<float> curve{0.0f, 0.1f, 0.5f, 1.0f};
    // Worked example, contrast 1.4 on five entries: each position p becomes (p - 0.5) * 1.4 + 0.5,
    // so 0.25 gives 0.15 and 0.75 gives 0.85, while 0 and 1 go to -0.2 and 1.2 and are clamped to
    // 0 and 1.
    const Case cases[] = {
        // Warmth scales the input positions of green by 0.86 and of blue by 0.52.
        {"warmth 1, N = 2", straight(2), {1, 1, 1}, {0, 1}, {0, 0.86f}, {0, 0.52f}},
        {"neutral, N = 2", straight(2), {1, 0, 1}, {0, 1}, {0, 1}, {0, 1}},
        // Contrast spreads around the middle and clamps at both ends.
        {"contrast 1.4, N = 5", straight(5), {1, 0, 1.4},
         {0, 0.25f * 0.6f, 0.5f, 0.75f + 0.25f * 0.4f, 1}, {}, {}},
        {"contrast 0.6, N = 2", straight(2), {1, 0, 0.6}, {0.2f, 0.8f}, {}, {}},
        // Gamma bends the positions and keeps both ends.
        {"gamma 1.6, N = 3", straight(3), {1.6, 0, 1}, {0, float(std::pow(0.5, 1 / 1.6)), 1}, {}, {}},
        // On a calibration that is not a straight line the tables are read, not recomputed.
        {"gamma 2 on a curve", curve, {2, 0, 1},
         {0, 0.1f + 0.4f * float(std::sqrt(1.0 / 3) * 3 - 1), 0.5f + 0.5f * float(std::sqrt(2.0 / 3) * 3 - 2), 1},
         {},
         {}},
        {"warmth 0.5 on a curve", curve, {1, 0.5, 1}, curve, {},
         // blue gain 0.76: positions 0, 0.76, 1.52, 2.28
         {0, 0.076f, 0.1f + 0.4f * 0.52f, 0.5f + 0.5f * 0.28f}},
    };
    for (const Case& c : cases) {
        const QuartzCurves out = same(c.base).adjusting(c.values);
        auto check = [&](const std::vector<float>& got, const std::vector<float>& want, const char* channel) {
            // An empty expectation leaves the channel unchecked.
            if (want.empty())
                return;
            ASSERT_EQ(got.size(), want.size()) << c.what;
            for (std::size_t i = 0; i < want.size(); ++i)
                EXPECT_NEAR(got[i], want[i], 2e-7) << c.what << ", " << channel << "[" << i << "]";
        };
        check(out.red, c.red, "red");
        // With no warmth, an empty green or blue expectation falls back to red, since in these
        // cases only warmth separates the channels; with warmth set, an empty one is skipped.
        check(out.green, c.green.empty() && c.values.warmth == 0 ? c.red : c.green, "green");
        check(out.blue, c.blue.empty() && c.values.warmth == 0 ? c.red : c.blue, "blue");
    }
}

TEST(Adjusting, WarmthLeavesRedExactAndTakesTheFractionInSinglePrecision)
{
    // On a 256-entry straight line a neutral red channel comes back bit for bit: a position
    // a hair below an entry gives a fraction that single precision rounds to 1.
    const std::vector<float> line = straight(256);
    const QuartzCurves out = same(line).adjusting({1, 1, 1});
    EXPECT_EQ(out.red, line);
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_NEAR(out.green[i], 0.86 * double(i) / 255, 1e-6) << i;
        EXPECT_NEAR(out.blue[i], 0.52 * double(i) / 255, 1e-6) << i;
    }
    // The exact float expression, entry for entry.
    for (std::size_t i = 0; i < 256; ++i) {
        // Gamma 1 and contrast 1 leave f at i / 255; the position is then scaled by the blue gain
        // 0.52 across the 256-entry table.
        const double f = (std::pow(double(i) / 255, 1.0) - 0.5) * 1.0 + 0.5;
        const double pos = std::clamp(f, 0.0, 1.0) * (1 - 0.48) * 255;
        const std::size_t k = std::size_t(pos);
        // The upper neighbour is clamped to 255 so the last entry never reads past the table.
        const std::size_t k2 = std::min<std::size_t>(k + 1, 255);
        // The fraction is narrowed to float before the multiply, and EXPECT_EQ then demands this
        // exact single-precision result.
        const float want = line[k] + (line[k2] - line[k]) * float(pos - double(k));
        EXPECT_EQ(out.blue[i], want) << i;
    }
}

TEST(Matching, ComparesEveryEntryWithinTheToleranceAndNeverMatchesNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const QuartzCurves a{{0, 0.5f, 1}, {0, 0.5f, 1}, {0, 0.5f, 1}};
    QuartzCurves near = a;
    near.blue[1] = 0.504f;
    QuartzCurves far = a;
    far.green[2] = 0.9950f;
    QuartzCurves withNaN = a;
    withNaN.red[0] = nan;
    QuartzCurves shorter{{0, 1}, {0, 1}, {0, 1}};

    EXPECT_TRUE(QuartzCurves::matches(a, a, 0));
    // The blue entry in near differs by 0.004, which is inside 0.0041 but fails with no tolerance.
    EXPECT_TRUE(QuartzCurves::matches(a, near, 0.0041f));
    EXPECT_FALSE(QuartzCurves::matches(a, near, 0));
    // The green entry in far differs by 0.005, which is beyond 0.0041.
    EXPECT_FALSE(QuartzCurves::matches(a, far, 0.0041f));
    // A NaN compares unequal to everything, itself included, so a table holding one never matches.
    EXPECT_FALSE(QuartzCurves::matches(withNaN, withNaN, 0.0041f));
    EXPECT_FALSE(QuartzCurves::matches(a, withNaN, 1));
    // Tables of different lengths never match, whatever the tolerance.
    EXPECT_FALSE(QuartzCurves::matches(a, shorter, 1));
}

TEST(ColorValues, EncodeAndDecodeWithAllThreeKeysRequired)
{
    const OvraColorValues v{1.2, 0.25, 0.8};
    const QJsonObject o = v.encode();
    // QJsonObject keeps its keys sorted, so this order is alphabetical, not insertion order.
    EXPECT_EQ(o.keys(), (QStringList{"contrast", "gamma", "warmth"}));
    EXPECT_EQ(OvraColorValues::decode(o), v);
    QJsonObject missing = o;
    missing.remove("warmth");
    EXPECT_THROW(OvraColorValues::decode(missing), std::invalid_argument);
    QJsonObject text = o;
    text["gamma"] = "1.2";
    // A string where a number belongs is refused like a missing key, not converted.
    EXPECT_THROW(OvraColorValues::decode(text), std::invalid_argument);
}

} // namespace
} // namespace vantile
