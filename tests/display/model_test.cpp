/*
 * Unit tests for the display model's value types, built from plain values with the helper m and
 * fixed expectations. They check how an OvraMode is labelled per locale and that modes and
 * favorites survive a JSON round trip while rejecting missing or mistyped keys. They also check
 * how edges map to raw strings, which modes the resolution slider and refresh list offer for a
 * display's current mode, and how a display key falls back to session text without a UUID. Only
 * the last test touches the platform layer, through a fake DisplayServices whose answers are
 * constants.
 */
#include "display/model.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace vantile {
namespace {

// Builds a mode from id, point size, pixel size and rate, with no native number; for example m(1,
// 1512, 982, 3024, 1964, 120) is a 2× mode at 120 Hz.
OvraMode m(std::int64_t id, int w, int h, int pw, int ph, double hz) { return {id, w, h, pw, ph, hz, std::nullopt}; }

// The expected labels show rates rounded to two decimals with trailing zeros dropped (74.996 gives
// 75, 59.9 stays 59.9), a zero or negative rate as "System default", and HiDPI only when the pixel
// size is larger in both directions.
TEST(ModeLabels, Table)
{
    // Both locales name a country, so the decimal separator is fixed: a point in English and a
    // comma in German; the German 10240 still shows no group separator.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    struct Case {
        OvraMode mode;
        QLocale locale;
        const char* label;
    } cases[] = {
        {m(1, 1920, 1080, 1920, 1080, 60), english, "1920 × 1080 · 1× · 60 Hz"},
        {m(1, 1920, 1080, 1920, 1080, 0), english, "1920 × 1080 · 1× · System default"},
        {m(1, 1920, 1080, 1920, 1080, -3), english, "1920 × 1080 · 1× · System default"},
        {m(1, 1512, 982, 3024, 1964, 120), english, "1512 × 982 · HiDPI · 120 Hz"},
        // Wider in pixels but not taller: not HiDPI.
        {m(1, 1920, 1080, 3840, 1080, 60), english, "1920 × 1080 · 1× · 60 Hz"},
        {m(1, 1920, 1080, 1920, 1080, 59.94), english, "1920 × 1080 · 1× · 59.94 Hz"},
        {m(1, 1920, 1080, 1920, 1080, 74.996), english, "1920 × 1080 · 1× · 75 Hz"},
        {m(1, 1920, 1080, 1920, 1080, 59.9), english, "1920 × 1080 · 1× · 59.9 Hz"},
        {m(1, 1920, 1080, 1920, 1080, 59.94), german, "1920 × 1080 · 1× · 59,94 Hz"},
        {m(1, 10240, 4320, 10240, 4320, 60), german, "10240 × 4320 · 1× · 60 Hz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.mode.modeLabel(c.locale).toStdString(), c.label);
}

// A mode must come back equal after encode and decode, and decode must throw std::invalid_argument
// on any missing required key or a key of the wrong JSON type.
TEST(ModeEncoding, RoundTripAndRequiredKeys)
{
    OvraMode ordinary = m(7, 1920, 1080, 3840, 2160, 59.94);
    EXPECT_EQ(OvraMode::decode(ordinary.encode()), ordinary);
    // An ordinary mode writes no nativeNumber key at all, rather than a null value.
    EXPECT_FALSE(ordinary.encode().contains("nativeNumber"));

    // A mode numbered from kSupplementalModeBase that carries native number 9 must keep that
    // number through the round trip.
    OvraMode native = m(kSupplementalModeBase + 9, 1680, 1092, 3360, 2184, 120);
    native.nativeNumber = 9;
    EXPECT_EQ(OvraMode::decode(native.encode()), native);

    // Each of the six required keys is removed alone from a fresh encoding; streaming the key
    // names the case that failed to throw.
    for (const char* key : {"id", "width", "height", "pixelWidth", "pixelHeight", "hz"}) {
        QJsonObject o = ordinary.encode();
        o.remove(key);
        EXPECT_THROW(OvraMode::decode(o), std::invalid_argument) << key;
    }
    QJsonObject wrongType = ordinary.encode();
    // The width as a JSON string is refused even though its text is a valid number.
    wrongType["width"] = "1920";
    EXPECT_THROW(OvraMode::decode(wrongType), std::invalid_argument);

    OvraMode other = ordinary;
    other.id = 8;
    EXPECT_NE(other, ordinary);
    // These two modes differ only in id, and the test expects their hashes to differ as well.
    EXPECT_NE(std::hash<OvraMode>{}(other), std::hash<OvraMode>{}(ordinary));
}

// A favorite must round trip with its UUID, its second identifier string and its mode, and decode
// must throw once "id" is missing.
TEST(FavoriteEncoding, RoundTripAndMissingId)
{
    FavoriteMode f{QUuid::createUuid(), "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02", m(1, 800, 600, 800, 600, 60)};
    QJsonObject o = f.encode();
    // The encoded id must already be upper case, whatever case the UUID's own text form uses.
    EXPECT_EQ(o["id"].toString(), o["id"].toString().toUpper());
    EXPECT_EQ(FavoriteMode::decode(o), f);
    o.remove("id");
    EXPECT_THROW(FavoriteMode::decode(o), std::invalid_argument);
}

TEST(Edges, RawValues)
{
    // Every edge must map to its raw text and back to the same edge.
    for (OvraEdge e : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below})
        EXPECT_EQ(edgeFromRaw(rawValue(e)), e);
    EXPECT_EQ(rawValue(OvraEdge::above), "above");
    // Parsing is case sensitive: "Left" gives no edge, and empty text gives none either.
    EXPECT_FALSE(edgeFromRaw("Left"));
    EXPECT_FALSE(edgeFromRaw(""));
}

// Collects mode ids in list order, so the expectations below check the ordering as well as the
// selection.
std::vector<std::int64_t> ids(const std::vector<OvraMode>& modes)
{
    std::vector<std::int64_t> out;
    for (const OvraMode& mode : modes)
        out.push_back(mode.id);
    return out;
}

// The slider keeps modes whose kind (HiDPI or 1×), rate and aspect ratio match the current mode,
// with one mode per point size, ordered by ascending width.
TEST(SliderModes, KeepsMatchingKindRateAndAspectOnePerSize)
{
    OvraDisplay d;
    d.modes = {
        m(1, 2560, 1440, 5120, 2880, 60),
        m(2, 1920, 1080, 3840, 2160, 60),
        m(3, 1920, 1080, 2880, 1620, 60), // same point size, smaller backing: second, dropped
        m(4, 1920, 1080, 1920, 1080, 60), // 1x, never with a HiDPI current mode
        m(5, 1600, 900, 3200, 1800, 59.94), // television's rate, not 60 Hz
        m(6, 1600, 1200, 3200, 2400, 60), // other aspect ratio
        m(7, 1280, 720, 2560, 1440, 60.005),
    };
    d.current = d.modes[1];
    // With the HiDPI 60 Hz mode 2 current, the result is 1280 (mode 7, whose 60.005 Hz counts as
    // 60), 1920 (mode 2) and 2560 (mode 1); modes 3 to 6 each fail one rule.
    EXPECT_EQ(ids(d.sliderModes()), (std::vector<std::int64_t>{7, 2, 1}));

    d.current = d.modes[3];
    // With the 1× mode 4 current, no other 16:9 1× mode at 60 Hz exists, so the slider holds only
    // mode 4.
    EXPECT_EQ(ids(d.sliderModes()), (std::vector<std::int64_t>{4}));

    // Without a current mode there is nothing to match against, so both lists are empty.
    d.current.reset();
    EXPECT_TRUE(d.sliderModes().empty());
    EXPECT_TRUE(d.refreshModes().empty());
}

// Rates that differ by a few hundredths of a hertz, as an X server reports for one nominal rate,
// must land on the same slider.
TEST(SliderModes, RatesAnXServerListsForOneRateAreOne)
{
    // The "60 Hz" of one monitor as an X server computes it from each size's timing.
    OvraDisplay d;
    d.modes = {
        m(1, 1920, 1080, 1920, 1080, 59.963), m(2, 1600, 900, 1600, 900, 59.946), m(3, 1366, 768, 1366, 768, 59.79),
        m(4, 1280, 720, 1280, 720, 60.0),     m(5, 1024, 576, 1024, 576, 59.9),   m(6, 2560, 1440, 2560, 1440, 59.951),
    };
    d.current = d.modes[5];
    // With 59.951 Hz current, 60.0, 59.946 and 59.963 are kept; 59.9 (0.051 away) and the 1366 ×
    // 768 mode at 59.79 are not.
    EXPECT_EQ(ids(d.sliderModes()), (std::vector<std::int64_t>{4, 2, 1, 6}));
    d.current = d.modes[3];
    // With 60.0 current, 59.951 (0.049 away) and 59.963 stay in, but 59.946 drops out.
    EXPECT_EQ(ids(d.sliderModes()), (std::vector<std::int64_t>{4, 1, 6})) << "59.946 is 0.054 Hz away from 60";
}

// The refresh list holds only modes with the current mode's point and pixel size, so mode 4's 3840
// × 2160 backing is excluded.
TEST(RefreshModes, SameSizesByDescendingRateKeepingEqualRates)
{
    OvraDisplay d;
    d.modes = {
        m(1, 1920, 1080, 1920, 1080, 60),
        m(2, 1920, 1080, 1920, 1080, 144),
        m(3, 1920, 1080, 1920, 1080, 60),
        m(4, 1920, 1080, 3840, 2160, 120),
        m(5, 1920, 1080, 1920, 1080, 50),
    };
    d.current = d.modes[0];
    // Rates are sorted from high to low; the two 60 Hz modes are both kept, in their listed order
    // 1 then 3.
    EXPECT_EQ(ids(d.refreshModes()), (std::vector<std::int64_t>{2, 1, 3, 5}));
}

TEST(DisplayKeys, UuidOrSessionText)
{
    // Every call on this fake returns a constant except uuid, which returns whatever the test has
    // put in id.
    struct Fake : platform::DisplayServices {
        std::optional<std::string> id;
        platform::DisplayID mainDisplay() override { return 0; }
        std::int32_t onlineDisplays(std::uint32_t, platform::DisplayID*, std::uint32_t*) override { return 0; }
        bool isOnline(platform::DisplayID) override { return true; }
        bool isActive(platform::DisplayID) override { return true; }
        bool isBuiltin(platform::DisplayID) override { return false; }
        bool isMain(platform::DisplayID) override { return false; }
        std::uint32_t vendorNumber(platform::DisplayID) override { return 4268; }
        std::uint32_t modelNumber(platform::DisplayID) override { return 0; }
        std::uint32_t serialNumber(platform::DisplayID) override { return 4294967295u; }
        platform::DisplayID mirrorSource(platform::DisplayID) override { return 0; }
        bool isInMirrorSet(platform::DisplayID) override { return false; }
        Rect bounds(platform::DisplayID) override { return {}; }
        double rotation(platform::DisplayID) override { return 0; }
        platform::Size screenSize(platform::DisplayID) override { return {}; }
        std::optional<std::string> uuid(platform::DisplayID) override { return id; }
        platform::DisplayID displayForUuid(const std::string&) override { return 0; }
        platform::ModeRef currentMode(platform::DisplayID) override { return nullptr; }
        std::optional<std::vector<platform::ModeRef>> allModes(platform::DisplayID, bool) override { return {}; }
    } fake;
    // With no UUID, the key is "session", then the display id, vendor, model and serial joined by
    // dashes; the serial 4294967295 is printed as an unsigned number.
    EXPECT_EQ(displayKey(7, fake).key, "session-7-4268-0-4294967295");
    EXPECT_FALSE(displayKey(7, fake).uuid);
    // Once the display reports a UUID, its text becomes the key unchanged.
    fake.id = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
    EXPECT_EQ(displayKey(7, fake).key, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
}

} // namespace
} // namespace vantile
