/*
 * Tests ImageAdjustments against a simulated world of two displays: applying gamma, warmth and
 * contrast values to a display's colour transfer tables, resetting them, reconciling with the
 * display list, and shutting down. Each test builds a Rig that installs the world and reconciles
 * once, so the object knows the displays before any edit. The helpers look displays up by id, read
 * the tables back through QuartzCurves::reading, turn a thrown failure into its message text with
 * failureOf, and count "transferInstall" calls. Counting only works after record(), which clears
 * earlier calls and starts recording. Edits are inspected through edits(), which is keyed by
 * display id.
 */
#include "picture/image_adjustments.h"

#include "display/display_state.h"

#include "support/failure.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantile {
namespace {

using test::display;
using test::failureOf;
using test::mode;
namespace sim = platform::sim;

// The two keys only identify the simulated displays.
// ReconcileFollowsAnEditToItsDisplaysNewIdentifier expects an edit to keep kUuidB as its key after
// B's id changes.
constexpr const char* kUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
constexpr const char* kUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";

// The messages below are compared as exact strings, so any change to the wording in
// ImageAdjustments must be repeated here.
const std::string kNotIndividual = "Select a connected display outside a mirror group.";
const std::string kOutsideRange = "The current display calibration is outside the range the colour adjustments support.";
const std::string kDifferent = "The simulated world returned a different color table. The previous table was restored.";
const std::string kUnconfirmed =
    "The simulated world did not confirm the adjustment or restoration. Reset the image adjustments to retry.";
const std::string kRestoreUnconfirmed = "The simulated world did not confirm restoration of the saved calibration.";

// The fields are gamma, warmth and contrast, in the order the range message in
// ValuesOutsideTheirRangesAreRefusedBeforeAnyCall names them. These two values differ only in
// gamma.
const OvraColorValues kGamma12{1.2, 0, 1};
const OvraColorValues kGamma08{0.8, 0, 1};

// A (1) with a calibration that is not a straight line, B (2) to its right with the default one.
sim::WorldModel twoDisplays()
{
    sim::SimDisplay a = display(1, kUuidA);
    a.modes = {mode(1, 100, 60, 100, 60, 60)};
    a.currentMode = 1;
    // Unequal channel gammas make A's saved calibration a curve rather than a straight line. An
    // edit that wrongly started from a linear table would therefore show up as a mismatch.
    a.transfer.gamma = {1.1, 1.0, 0.9};
    sim::SimDisplay b = display(2, kUuidB);
    b.modes = {mode(1, 100, 60, 100, 60, 60)};
    b.currentMode = 1;
    // A's only mode is 100 wide, so an origin of x = 100 places B directly to A's right.
    b.origin = {100, 0};
    sim::WorldModel m;
    m.displays = {a, b};
    return m;
}

struct Rig {
    test::InstalledWorld installed;
    sim::World& world;
    ImageAdjustments images;

    // installed is declared before world, so it is built first and world can bind to
    // installed.world().
    explicit Rig(sim::WorldModel model = twoDisplays())
        : installed(std::move(model))
        , world(installed.world())
    {
        images.reconcile(DisplaySystem::list());
    }

    // Returns the display exactly as DisplaySystem::list reports it. An unknown id records a
    // non-fatal failure and returns a default-constructed display.
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : DisplaySystem::list())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    QuartzCurves shown(DisplayID id) { return QuartzCurves::reading(id); }
    // Returns "" when apply succeeds, otherwise the text of the failure it threw.
    std::string apply(const OvraColorValues& values, DisplayID id)
    {
        const OvraDisplay d = listed(id);
        return failureOf([&] { images.apply(values, d); });
    }
    std::string reset(DisplayID id)
    {
        const OvraDisplay d = listed(id);
        return failureOf([&] { images.reset(d); });
    }
    void record()
    {
        world.clearCalls();
        world.recordCalls(true);
    }
    // rfind with position 0 is a prefix test. Each recorded call whose name starts with
    // "transferInstall" adds one.
    std::size_t installs()
    {
        std::size_t n = 0;
        for (const std::string& call : world.calls())
            n += call.rfind("transferInstall", 0) == 0;
        return n;
    }
    // m.find(id) is dereferenced without a check, so the id must be present in the world.
    void changeTransfer(DisplayID id, const std::function<void(sim::SimTransfer&)>& change)
    {
        world.edit([&](sim::WorldModel& m) { change(m.find(id)->transfer); });
    }
};

// The second apply asks for the values already in place, so only one install is recorded. The edit
// is stored as verified with those values.
TEST(ImageAdjustments, TheSameValuesTwiceInstallOnce)
{
    Rig rig;
    rig.record();
    EXPECT_EQ(rig.apply(kGamma12, 1), "");
    EXPECT_EQ(rig.apply(kGamma12, 1), "");
    EXPECT_EQ(rig.installs(), 1u);
    ASSERT_TRUE(rig.images.edits().contains(1));
    EXPECT_TRUE(rig.images.edits().at(1).verified);
    EXPECT_EQ(rig.images.edits().at(1).values, kGamma12);
}

// Each apply is computed from the saved calibration rather than from the tables currently shown.
// Applying neutral values puts back the exact original and drops the edit.
TEST(ImageAdjustments, EditsStartFromTheSavedCalibrationAndNeutralRestoresIt)
{
    Rig rig;
    const QuartzCurves original = rig.shown(1);
    ASSERT_EQ(rig.apply(kGamma12, 1), "");
    EXPECT_EQ(rig.shown(1), original.adjusting(kGamma12));
    ASSERT_EQ(rig.apply(kGamma08, 1), "");
    // Bit for bit the calibration adjusted once, not the gamma 1.2 tables adjusted again.
    EXPECT_EQ(rig.shown(1), original.adjusting(kGamma08));
    EXPECT_EQ(rig.images.edits().at(1).original, original);

    EXPECT_EQ(rig.apply(OvraColorValues::neutral(), 1), "");
    EXPECT_EQ(rig.shown(1), original);
    EXPECT_TRUE(rig.images.edits().empty());
}

// B has no edit, so neither a neutral apply nor a reset should reach the world at all.
TEST(ImageAdjustments, NeutralValuesOrAResetWithoutAnEditCallNothing)
{
    Rig rig;
    const OvraDisplay b = rig.listed(2);
    rig.record();
    EXPECT_EQ(failureOf([&] { rig.images.apply(OvraColorValues::neutral(), b); }), "");
    EXPECT_EQ(failureOf([&] { rig.images.reset(b); }), "");
    // gtest evaluates the streamed message only when the assertion fails, so front() is read only
    // when the list is not empty.
    EXPECT_TRUE(rig.world.calls().empty()) << rig.world.calls().front();
}

TEST(ImageAdjustments, ValuesOutsideTheirRangesAreRefusedBeforeAnyCall)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Rig rig;
    const OvraDisplay b = rig.listed(2);
    rig.record();
    // Each value lies just past one bound (gamma 0.6–1.6, warmth 0–1, contrast 0.6–1.4) or is NaN.
    // NaN fails every comparison, so it has to be refused on its own.
    for (const OvraColorValues& v : {OvraColorValues{0.59, 0, 1}, OvraColorValues{1.61, 0, 1},
                                     OvraColorValues{1, -0.01, 1}, OvraColorValues{1, 1.01, 1},
                                     OvraColorValues{1, 0, 0.59}, OvraColorValues{1, 0, 1.41},
                                     OvraColorValues{nan, 0, 1}, OvraColorValues{1, nan, 1}, OvraColorValues{1, 0, nan}})
        EXPECT_EQ(failureOf([&] { rig.images.apply(v, b); }),
                  "Choose gamma 0.6\u20131.6, warmth 0\u20131, and contrast 0.6\u20131.4.")
            << v.gamma << " " << v.warmth << " " << v.contrast;
    // A refused value must be rejected before anything is read from or written to the world.
    EXPECT_TRUE(rig.world.calls().empty());
    // The ends are accepted.
    EXPECT_EQ(rig.apply({0.6, 1, 1.4}, 2), "");
    // Both ends of every range are accepted, including the whole top and the whole bottom at once.
    EXPECT_EQ(rig.apply({1.6, 0, 0.6}, 2), "");
}

TEST(ImageAdjustments, TablesThatCannotBeReadOrLieOutOfRangeRefuseTheAdjustment)
{
    const std::string noTable = "This display has no readable color transfer table.";
    const std::string unread = "The simulated world could not read this display\u2019s color calibration.";
    struct Case {
        const char* what;
        std::function<void(sim::SimTransfer&)> change;
        std::function<void(sim::World&)> fault;
        std::string message;
    };
    // Entries below 0, above 1 or NaN give the outside-range message. Capacities of 0, 1 and 65537
    // count as having no table. A read count of 1, a count above the capacity, or a failing read
    // give the could-not-read message.
    const Case cases[] = {
        {"an entry of 1.0001", [](sim::SimTransfer& t) { t.entries = {{1, 255, 1.0001}}; }, {}, kOutsideRange},
        {"a NaN entry", [](sim::SimTransfer& t) { t.entries = {{2, 7, std::numeric_limits<double>::quiet_NaN()}}; },
         {}, kOutsideRange},
        {"a negative entry", [](sim::SimTransfer& t) { t.entries = {{0, 0, -0.0001}}; }, {}, kOutsideRange},
        {"capacity 0", [](sim::SimTransfer& t) { t.capacity = 0; }, {}, noTable},
        {"capacity 1", [](sim::SimTransfer& t) { t.capacity = 1; }, {}, noTable},
        {"capacity 65537", [](sim::SimTransfer& t) { t.capacity = 65537; }, {}, noTable},
        {"a count of 1", [](sim::SimTransfer& t) { t.readCount = 1; }, {}, unread},
        {"a count above the capacity", [](sim::SimTransfer& t) { t.readCount = 257; }, {}, unread},
        {"a failing read", {}, [](sim::World& w) { w.failCall("transferRead", 1000); }, unread},
    };
    // A fresh Rig per case keeps one case's table changes and injected faults out of the next.
    for (const Case& c : cases) {
        Rig rig;
        if (c.change)
            rig.changeTransfer(2, c.change);
        if (c.fault)
            c.fault(rig.world);
        rig.record();
        // In every case the adjustment is refused without any install and without storing an edit.
        EXPECT_EQ(rig.apply(kGamma12, 2), c.message) << c.what;
        EXPECT_EQ(rig.installs(), 0u) << c.what;
        EXPECT_TRUE(rig.images.edits().empty()) << c.what;
    }
    // A smaller count than the capacity is read as the table.
    Rig rig;
    // With a read count of 200 and the default capacity, the table read back has 200 entries per
    // channel.
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.readCount = 200; });
    EXPECT_EQ(rig.shown(2).red.size(), 200u);
}

// Another client overwrites A's tables after the edit. The reset then finds tables it did not
// write, installs nothing and forgets the edit, so the other client's tables stay shown.
TEST(ImageAdjustments, AnotherProgramsTablesEndTheEdit)
{
    Rig rig;
    ASSERT_EQ(rig.apply(kGamma12, 1), "");
    const sim::TransferCurves theirs{std::vector<float>(256, 0.5f), std::vector<float>(256, 0.25f),
                                     std::vector<float>(256, 0.75f)};
    test::otherClientWrites(rig.world, 1, [&](sim::Write& w) { w.transfer = theirs; });
    rig.record();
    EXPECT_EQ(rig.reset(1), "");
    EXPECT_EQ(rig.installs(), 0u);
    EXPECT_TRUE(rig.images.edits().empty());
    EXPECT_EQ(rig.shown(1).green, theirs.green);

    // The next edit starts from their tables.
    ASSERT_EQ(rig.apply(kGamma08, 1), "");
    // The next edit saves the other client's tables as its original.
    EXPECT_EQ(rig.images.edits().at(1).original.blue, theirs.blue);
}

TEST(ImageAdjustments, DisplaysInAMirrorSetOrUnderAnotherKeyAreRefused)
{
    Rig rig;
    ASSERT_EQ(rig.apply(kGamma12, 1), "");
    rig.world.edit([](sim::WorldModel& m) { m.find(2)->mirrorSource = 1; });
    rig.images.reconcile(DisplaySystem::list());
    // Once B mirrors A, reconcile reports A as a mirror source.
    EXPECT_EQ(rig.images.mirrorSources(), (std::set<DisplayID>{1}));
    rig.record();
    // The display doing the mirroring, the mirrored display, and a reset of the mirrored one are
    // all refused with the same message.
    EXPECT_EQ(rig.apply(kGamma08, 2), kNotIndividual); // mirrors A
    EXPECT_EQ(rig.apply(kGamma08, 1), kNotIndividual); // A is mirrored
    EXPECT_EQ(rig.reset(1), kNotIndividual);
    EXPECT_EQ(rig.installs(), 0u);
    // Refusing A does not drop the edit it already had.
    EXPECT_TRUE(rig.images.edits().contains(1));

    Rig other;
    OvraDisplay stale = other.listed(2);
    // A copy of B carrying a key that does not match the listed display is refused, the same as a
    // display that is no longer active.
    stale.key = "session-2-0-0-0";
    EXPECT_EQ(failureOf([&] { other.images.apply(kGamma12, stale); }), kNotIndividual);
    other.world.edit([](sim::WorldModel& m) { m.find(2)->active = false; });
    EXPECT_EQ(other.apply(kGamma12, 2), kNotIndividual);
}

TEST(ImageAdjustments, ARejectedInstallLeavesNoEdit)
{
    Rig rig;
    rig.world.failCall("transferInstall", 1001, 1);
    // The error code from the failed call is carried into the message, and no edit remains.
    EXPECT_EQ(rig.apply(kGamma12, 2), "The simulated world rejected the color table (error 1001).");
    EXPECT_TRUE(rig.images.edits().empty());
}

// 65 entries lie on multiples of 1/64, so the calibration survives the display's precision
// while an adjusted table does not.
TEST(ImageAdjustments, AReadBackThatDiffersRestoresThePreviousTables)
{
    Rig rig;
    rig.changeTransfer(2, [](sim::SimTransfer& t) {
        t.size = 65;
        t.quantum = 1.0 / 64;
    });
    const QuartzCurves original = rig.shown(2);
    rig.record();
    EXPECT_EQ(rig.apply(kGamma12, 2), kDifferent);
    // Two installs are expected: the adjusted table, then the saved one. With 65 entries the saved
    // table reads back exactly, so the restore is confirmed and the edit is dropped.
    EXPECT_EQ(rig.installs(), 2u);
    EXPECT_EQ(rig.shown(2), original);
    EXPECT_TRUE(rig.images.edits().empty());
}

TEST(ImageAdjustments, AReadBackThatMatchesNothingKeepsAConfirmedEdit)
{
    // 256 entries do not lie on multiples of 1/64: neither the adjustment nor the restoration
    // comes back as sent.
    Rig rig;
    // The display rounds to 1/64, so both read-backs differ from what was sent. The edit stays
    // verified, and applied holds the tables actually read back.
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.quantum = 1.0 / 64; });
    const QuartzCurves original = rig.shown(2);
    EXPECT_EQ(rig.apply(kGamma12, 2), kUnconfirmed);
    const ColorEdit edit = rig.images.edits().at(2);
    EXPECT_TRUE(edit.verified);
    EXPECT_EQ(edit.values, kGamma12);
    EXPECT_EQ(edit.original, original);
    EXPECT_EQ(edit.applied, rig.shown(2));

    // The restoration cannot be confirmed either, so the edit is kept for another try.
    EXPECT_EQ(rig.reset(2), kRestoreUnconfirmed);
    EXPECT_TRUE(rig.images.edits().contains(2));
}

TEST(ImageAdjustments, ADisplayThatIgnoresInstalls)
{
    Rig rig;
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.ignoresInstalls = true; });
    const QuartzCurves original = rig.shown(2);
    // Nothing installed takes effect, so the read-back differs from the adjustment and matches the
    // original. That counts as a successful restore, and no edit is kept.
    EXPECT_EQ(rig.apply(kGamma12, 2), kDifferent);
    EXPECT_TRUE(rig.images.edits().empty());
    EXPECT_EQ(rig.shown(2), original);

    // With an edit of its own the previous edit stays, confirmed as read back.
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.ignoresInstalls = false; });
    ASSERT_EQ(rig.apply({1, 0.5, 1}, 2), "");
    const QuartzCurves warm = rig.shown(2);
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.ignoresInstalls = true; });
    // The refused adjustment leaves the earlier warmth 0.5 edit unchanged, still verified and
    // still holding the tables read back then.
    EXPECT_EQ(rig.apply(kGamma12, 2), kDifferent);
    const ColorEdit edit = rig.images.edits().at(2);
    EXPECT_EQ(edit.values, (OvraColorValues{1, 0.5, 1}));
    EXPECT_TRUE(edit.verified);
    EXPECT_EQ(edit.original, original);
    EXPECT_EQ(edit.applied, warm);

    // One that stops taking installs after an edit cannot be reset.
    EXPECT_EQ(rig.reset(2), kRestoreUnconfirmed);
    // A failed reset leaves applied as it was.
    EXPECT_EQ(rig.images.edits().at(2).applied, warm);
    rig.changeTransfer(2, [](sim::SimTransfer& t) { t.ignoresInstalls = false; });
    // Once installs take effect again, the reset restores the original and succeeds.
    EXPECT_EQ(rig.reset(2), "");
    EXPECT_EQ(rig.shown(2), original);
}

TEST(ImageAdjustments, ReconcileFollowsAnEditToItsDisplaysNewIdentifier)
{
    Rig rig;
    const QuartzCurves original = rig.shown(2);
    ASSERT_EQ(rig.apply(kGamma12, 2), "");
    // B comes back as 7; its tables go with it.
    rig.world.edit([](sim::WorldModel& m) {
        m.find(2)->id = 7;
        for (sim::Write& w : m.writes)
            if (w.display == 2)
                w.display = 7;
    });
    rig.images.reconcile(DisplaySystem::list());
    // Reconcile moves the edit from id 2 to id 7 by matching its key.
    EXPECT_FALSE(rig.images.edits().contains(2));
    ASSERT_TRUE(rig.images.edits().contains(7));
    EXPECT_EQ(rig.images.edits().at(7).key, kUuidB);
    EXPECT_EQ(rig.reset(7), "");
    EXPECT_EQ(rig.shown(7), original);
}

TEST(ImageAdjustments, ReconcileLeavesAnEditWhoseKeyIsNotListedOnceAndDropsForeignTables)
{
    Rig rig;
    ASSERT_EQ(rig.apply(kGamma12, 1), "");
    ASSERT_EQ(rig.apply(kGamma12, 2), "");
    // A goes offline: its edit waits.
    rig.world.edit([](sim::WorldModel& m) { m.find(1)->online = false; });
    // A going offline keeps its edit, to be matched later. B's tables are replaced by another
    // client, so B's edit is dropped.
    test::otherClientWrites(rig.world, 2, [](sim::Write& w) {
        w.transfer = sim::TransferCurves{{0, 1}, {0, 1}, {0, 1}};
    });
    rig.images.reconcile(DisplaySystem::list());
    EXPECT_TRUE(rig.images.edits().contains(1));
    EXPECT_FALSE(rig.images.edits().contains(2));
}

TEST(ImageAdjustments, ShutdownRestoresTheTablesStillOwnedAndForgetsEveryEdit)
{
    Rig rig;
    const QuartzCurves originalA = rig.shown(1);
    ASSERT_EQ(rig.apply(kGamma12, 1), "");
    ASSERT_EQ(rig.apply(kGamma08, 2), "");
    const sim::TransferCurves theirs{{0, 1}, {0, 0.5f}, {0, 1}};
    test::otherClientWrites(rig.world, 2, [&](sim::Write& w) { w.transfer = theirs; });
    rig.record();
    // Shutdown installs only A's saved tables, since B's tables now belong to another client. That
    // gives one install, and every edit is cleared.
    rig.images.shutdown();
    EXPECT_EQ(rig.installs(), 1u);
    EXPECT_EQ(rig.shown(1), originalA);
    EXPECT_EQ(rig.shown(2).green, theirs.green);
    EXPECT_TRUE(rig.images.edits().empty());

    // Failures are not reported.
    Rig failing;
    ASSERT_EQ(failing.apply(kGamma12, 1), "");
    failing.world.failCall("transferInstall", 1000);
    // With installs failing, shutdown still does not throw and still forgets every edit.
    EXPECT_NO_THROW(failing.images.shutdown());
    EXPECT_TRUE(failing.images.edits().empty());
}

} // namespace
} // namespace vantile
