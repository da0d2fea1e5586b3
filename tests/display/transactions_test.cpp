/*
 * Tests DisplayEdit against a four-display simulated arrangement. It checks which configuration
 * calls each edit makes for either ConfigScope, and how isApplied judges a captured DisplayState.
 * It also checks which checks refuse an edit before any configuration begins. Failures inside a
 * begun configuration must end with no open configuration and no recorded writes, cancelled unless
 * begin or completion failed. Most table cases install a fresh world, so a fault or edit in one
 * case cannot reach the next. DisplayState::capture is called after that world is installed.
 */
#include "display/display_edit.h"

#include "support/failure.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

using test::display;
using test::entry;
using test::InstalledWorld;
using test::mode;
namespace sim = platform::sim;

// The expectations below show the layout: display 1 is main with a supplemental mode numbered 7,
// display 2 is 80x40 at (100,0), display 3 sits below 1, and display 4 mirrors 1.
sim::WorldModel transactionArrangement() { return test::fourDisplayArrangement(); }

OvraDisplay transactionDisplay(DisplayID id)
{
    // The range-for keeps the temporary list alive for the loop, and a copy is returned. A missing
    // display fails the test without stopping it and yields an empty display.
    for (OvraDisplay& d : DisplaySystem::list())
        if (d.id == id)
            return d;
    ADD_FAILURE() << "display " << id << " is not listed";
    return {};
}

// The arrangement does not list identifier 99, so edits naming this display are refused with its
// name in the message.
OvraDisplay gone(const char* name)
{
    OvraDisplay d;
    d.id = 99;
    d.key = "session-99-0-0-0";
    d.name = name;
    return d;
}

OvraMode withID(const OvraDisplay& d, std::int64_t id)
{
    for (const OvraMode& m : d.modes)
        if (m.id == id)
            return m;
    ADD_FAILURE() << "no mode " << id;
    return {};
}

// Returns the first mode with a native number. The pointer is into d.modes, so d must outlive it.
const OvraMode* supplemental(const OvraDisplay& d)
{
    for (const OvraMode& m : d.modes)
        if (m.nativeNumber)
            return &m;
    return nullptr;
}

// The configuration calls in order, as the world logged them.
using test::configurationCalls;

using test::failureOf;

// Moving 2 to the left of 1, whose left edge is x 0, puts 2 at x = 0 - 80 = -80. For the
// application scope only 2 is configured and completion gets 0. For the login session, 1, 2 and 3
// get origins and completion gets 1; display 4, a mirror, gets no origin call.
TEST(Transactions, AMoveConfiguresWhatMovesForTheApplicationAndEverythingForTheSession)
{
    struct Case {
        ConfigScope scope;
        std::vector<std::string> calls;
    } cases[] = {
        {ConfigScope::applicationOnly,
         {"beginConfiguration", "configureOrigin(2)", "completeConfiguration(0)"}},
        {ConfigScope::loginSession,
         {"beginConfiguration", "configureOrigin(1)", "configureOrigin(2)", "configureOrigin(3)",
          "completeConfiguration(1)"}},
    };
    for (const Case& c : cases) {
        InstalledWorld w(transactionArrangement());
        DisplayEdit edit = DisplayEdit::move(transactionDisplay(2), transactionDisplay(1), OvraEdge::left);
        DisplayState state = DisplayState::capture();
        EXPECT_FALSE(edit.isApplied(state));
        // The layout is worked out from the state before apply; isApplied is false on that state
        // and true on a fresh capture afterwards.
        EXPECT_EQ(edit.layout(state), (OvraLayout::Origins{{1, {0, 0}}, {2, {-80, 10}}, {3, {0, 60}}}));
        w.world().recordCalls(true);
        edit.apply(state, c.scope);
        EXPECT_EQ(configurationCalls(w.world()), c.calls);
        EXPECT_EQ(w.platform().displays().bounds(2), (Rect{-80, 10, 80, 40}));
        EXPECT_TRUE(edit.isApplied(DisplayState::capture()));
    }
}

TEST(Transactions, UnmirroringAnIndependentDisplayKeepsItWhereItIs)
{
    InstalledWorld w(transactionArrangement());
    w.world().recordCalls(true);
    // Even with nothing to unmirror, 2 gets an origin call that keeps it at (100,0).
    DisplayEdit::mirror(transactionDisplay(2), std::nullopt).apply(DisplayState::capture(), ConfigScope::applicationOnly);
    EXPECT_EQ(configurationCalls(w.world()),
              (std::vector<std::string>{"beginConfiguration", "configureOrigin(2)", "completeConfiguration(0)"}));
    EXPECT_EQ(w.platform().displays().bounds(2), (Rect{100, 0, 80, 40}));
}

TEST(Transactions, MirrorAndUnmirror)
{
    InstalledWorld w(transactionArrangement());
    DisplayEdit::mirror(transactionDisplay(2), transactionDisplay(1)).apply(DisplayState::capture(), ConfigScope::applicationOnly);
    EXPECT_EQ(w.platform().displays().mirrorSource(2), 1u);
    // Displays are looked up again after each apply so each edit starts from the current listing.
    DisplayEdit::mirror(transactionDisplay(4), std::nullopt).apply(DisplayState::capture(), ConfigScope::applicationOnly);
    EXPECT_EQ(w.platform().displays().mirrorSource(4), 0u);
    DisplayState state = DisplayState::capture();
    EXPECT_TRUE(DisplayEdit::mirror(transactionDisplay(2), transactionDisplay(1)).isApplied(state));
    EXPECT_TRUE(DisplayEdit::mirror(transactionDisplay(4), std::nullopt).isApplied(state));
}

TEST(Transactions, AFractionalOriginCancelsTheTransaction)
{
    sim::WorldModel m = transactionArrangement();
    // A half-pixel origin cannot be written, so apply fails after begin. The configuration is
    // cancelled with nothing open and nothing written.
    m.find(2)->origin = {100.5, 0};
    InstalledWorld w(m);
    w.world().recordCalls(true);
    EXPECT_EQ(failureOf([&] { DisplayEdit::main(transactionDisplay(2)).apply(DisplayState::capture(), ConfigScope::applicationOnly); }),
              "The display position is outside the desktop’s coordinate range.");
    EXPECT_EQ(configurationCalls(w.world()), (std::vector<std::string>{"beginConfiguration", "cancelConfiguration"}));
    EXPECT_EQ(w.platform().configurator().openCount(), 0u);
    EXPECT_TRUE(w.world().model().writes.empty());
}

TEST(Transactions, SupplementalModesGoThroughTheTable)
{
    InstalledWorld w(transactionArrangement());
    OvraDisplay a = transactionDisplay(1);
    const OvraMode* target = supplemental(a);
    ASSERT_TRUE(target);
    EXPECT_EQ(*target->nativeNumber, 7);
    DisplayEdit edit = DisplayEdit::mode(a, *target);
    w.world().recordCalls(true);
    // A mode with a native number is applied through tableConfigure with that number instead of
    // configureMode.
    edit.apply(DisplayState::capture(), ConfigScope::applicationOnly);
    EXPECT_EQ(configurationCalls(w.world()),
              (std::vector<std::string>{"beginConfiguration", "tableConfigure(7)", "completeConfiguration(0)"}));
    DisplayState after = DisplayState::capture();
    EXPECT_TRUE(edit.isApplied(after));
    EXPECT_EQ(after.find(1, a.key)->current(), *target);

    // Without the private entry points no table can be read, so the mode is gone.
    sim::WorldModel missing = transactionArrangement();
    missing.missing = {"CGSConfigureDisplayMode"};
    InstalledWorld without(missing);
    without.world().recordCalls(true);
    EXPECT_EQ(failureOf([&] { edit.apply(DisplayState::capture(), ConfigScope::applicationOnly); }),
              "The supplemental display mode is no longer available.");
    EXPECT_EQ(configurationCalls(without.world()),
              (std::vector<std::string>{"beginConfiguration", "cancelConfiguration"}));
}

TEST(Transactions, IsApplied)
{
    InstalledWorld w(transactionArrangement());
    const OvraDisplay a = transactionDisplay(1), b = transactionDisplay(2), c = transactionDisplay(3), d = transactionDisplay(4);
    const OvraMode tableMode = *supplemental(a);
    // A different mode identifier alone does not count as a difference. A rate 0.002 Hz away does,
    // as the second case shows.
    OvraMode sameTimingOtherID = a.modes.front();
    sameTimingOtherID.id = 555;
    OvraMode otherRate = sameTimingOtherID;
    otherRate.hz = 60.002;
    // An ordinary mode with no native number, meant to match the table mode's timing. It counts as
    // applied while the table mode runs.
    OvraMode tableTimingAsOrdinary{77, 40, 25, 80, 50, 60, std::nullopt};
    // For a number other than 7, runTable renumbers table entry 1; it then marks that number as
    // running. The renumbered case stays applied, so a running table mode is matched even when its
    // number differs from the target's.
    auto runTable = [](std::int32_t number) {
        return [number](sim::WorldModel& m) {
            if (number != 7)
                m.find(1)->table->entries[1].number = number;
            m.find(1)->nativeMode = number;
        };
    };
    struct Case {
        const char* name;
        DisplayEdit edit;
        bool applied;
        std::function<void(sim::WorldModel&)> change;
    } cases[] = {
        {"mode: same sizes and rate, another id", DisplayEdit::mode(a, sameTimingOtherID), true, {}},
        {"mode: another rate", DisplayEdit::mode(a, otherRate), false, {}},
        {"mode: a table mode is not running", DisplayEdit::mode(a, tableMode), false, {}},
        {"mode: the table mode runs", DisplayEdit::mode(a, tableMode), true, runTable(7)},
        {"mode: the table mode runs renumbered", DisplayEdit::mode(a, tableMode), true, runTable(8)},
        {"mode: an ordinary target while the table mode runs", DisplayEdit::mode(a, tableTimingAsOrdinary), true,
         runTable(7)},
        {"mirror: none, independent", DisplayEdit::mirror(b, std::nullopt), true, {}},
        {"mirror: none, while mirroring", DisplayEdit::mirror(d, std::nullopt), false, {}},
        {"mirror: the source it mirrors", DisplayEdit::mirror(d, a), true, {}},
        {"mirror: another source", DisplayEdit::mirror(d, b), false, {}},
        {"main: the main display", DisplayEdit::main(a), true, {}},
        {"main: another display", DisplayEdit::main(b), false, {}},
        {"move: touching on that side", DisplayEdit::move(b, a, OvraEdge::right), true, {}},
        {"move: below", DisplayEdit::move(c, a, OvraEdge::below), true, {}},
        {"move: another side", DisplayEdit::move(b, a, OvraEdge::left), false, {}},
        {"move: beside a mirror", DisplayEdit::move(b, d, OvraEdge::right), false, {}},
        {"a display that is gone", DisplayEdit::main(gone("Gone")), false, {}},
    };
    for (const Case& k : cases) {
        InstalledWorld fresh(transactionArrangement());
        if (k.change)
            fresh.world().edit(k.change);
        EXPECT_EQ(k.edit.isApplied(DisplayState::capture()), k.applied) << k.name;
    }
}

TEST(Transactions, ChecksBeforeTheTransactionOpenNone)
{
    InstalledWorld w(transactionArrangement());
    const OvraDisplay a = transactionDisplay(1), b = transactionDisplay(2), c = transactionDisplay(3), d = transactionDisplay(4);
    struct Case {
        DisplayEdit edit;
        const char* text;
        std::function<void(sim::WorldModel&)> change;
    } cases[] = {
        {DisplayEdit::mode(d, d.modes.front()), "Change the display mode on the source of this mirror group.", {}},
        {DisplayEdit::mode(c, c.modes.front()), "The simulated world has not reported this display’s current mode yet.",
         [](sim::WorldModel& m) { m.find(3)->currentMode.reset(); }},
        {DisplayEdit::mode(gone("Old TV"), c.modes.front()), "Old TV is no longer connected.", {}},
        {DisplayEdit::mirror(b, b), "Choose a different display as the mirror source.", {}},
        {DisplayEdit::mirror(a, b), "Disconnect this display’s existing mirrors before choosing another source.", {}},
        {DisplayEdit::mirror(b, d), "Choose the source display of the existing mirror group.", {}},
        {DisplayEdit::mirror(b, gone("Old TV")), "Old TV is no longer connected.", {}},
        {DisplayEdit::move(b, gone("Old TV"), OvraEdge::left), "Old TV is no longer connected.", {}},
        {DisplayEdit::move(b, b, OvraEdge::left), "Choose two different independent displays to arrange.", {}},
        {DisplayEdit::move(d, a, OvraEdge::left), "Choose two different independent displays to arrange.", {}},
        {DisplayEdit::main(d), "Choose an independent display as the main display.", {}},
    };
    // Edits built from the first world's displays are applied to each fresh world. Every refusal
    // must come before beginConfiguration, so no configuration call is logged.
    for (const Case& k : cases) {
        InstalledWorld fresh(transactionArrangement());
        if (k.change)
            fresh.world().edit(k.change);
        fresh.world().recordCalls(true);
        EXPECT_EQ(failureOf([&] { k.edit.apply(DisplayState::capture(), ConfigScope::applicationOnly); }), k.text);
        EXPECT_TRUE(configurationCalls(fresh.world()).empty()) << k.text;
    }
}

TEST(Transactions, FailuresInsideTheTransaction)
{
    InstalledWorld w(transactionArrangement());
    const OvraDisplay a = transactionDisplay(1), b = transactionDisplay(2);
    // A width of 1234 matches none of the display's modes, so the mode is missing once the
    // configuration is open.
    OvraMode vanished = a.modes.front();
    vanished.width = 1234;
    struct Case {
        const char* name;
        DisplayEdit edit;
        std::function<void(sim::World&)> fault;
        std::string text;
        bool cancelled;
    } cases[] = {
        {"begin fails", DisplayEdit::main(b), [](sim::World& x) { x.failCall("beginConfiguration", 1004, 1); },
         "The simulated world could not begin the display change (error 1004).", false},
        {"no configuration", DisplayEdit::main(b), [](sim::World& x) { x.failCall("beginConfiguration", 0, 1); },
         "The simulated world did not create a display configuration.", false},
        {"mode refused", DisplayEdit::mode(a, withID(a, 2)),
         [](sim::World& x) { x.failCall("configureMode", 1001, 1); },
         "The simulated world could not select this display mode (error 1001).", true},
        {"mode gone", DisplayEdit::mode(a, vanished), {},
         "The selected resolution or refresh rate is no longer available.", true},
        {"table mode on a display that changed", DisplayEdit::mode(a, *supplemental(a)),
         [](sim::World& x) {
             // The hook changes display 1 just before begin, after the state was captured. The
             // table mode is then refused inside the open configuration.
             x.beforeCall("beginConfiguration", 1, [](sim::WorldModel& m) { m.find(1)->mirrorSource = 2; });
         },
         "The display connection changed. Choose a current resolution.", true},
        {"mirror refused", DisplayEdit::mirror(b, a), [](sim::World& x) { x.failCall("configureMirror", 1000, 1); },
         "The simulated world could not change this display’s mirror source (error 1000).", true},
        {"origin refused", DisplayEdit::main(b), [](sim::World& x) { x.failCall("configureOrigin", 1001, 2); },
         "The simulated world could not position the display (error 1001).", true},
        {"own origin refused", DisplayEdit::mirror(b, std::nullopt),
         [](sim::World& x) { x.failCall("configureOrigin", 1000, 1); },
         "The simulated world could not position the display (error 1000).", true},
        {"completion refused", DisplayEdit::main(b), [](sim::World& x) { x.failCall("completeConfiguration", 1000, 1); },
         "The simulated world could not apply the display change (error 1000).", false},
    };
    for (const Case& k : cases) {
        InstalledWorld fresh(transactionArrangement());
        // Captured before the fault is installed, so faults set to fire during apply work on a
        // state that is already stale.
        DisplayState state = DisplayState::capture();
        if (k.fault)
            k.fault(fresh.world());
        fresh.world().recordCalls(true);
        EXPECT_EQ(failureOf([&] { k.edit.apply(state, ConfigScope::applicationOnly); }), k.text) << k.name;
        std::vector<std::string> calls = configurationCalls(fresh.world());
        // Failed begins have nothing to cancel, and a refused completion is not followed by a
        // cancel. Every other failure must end with cancelConfiguration, and none may leave a
        // configuration open or writes behind.
        EXPECT_EQ(!calls.empty() && calls.back() == "cancelConfiguration", k.cancelled) << k.name;
        EXPECT_EQ(fresh.platform().configurator().openCount(), 0u) << k.name;
        EXPECT_TRUE(fresh.world().model().writes.empty()) << k.name;
    }
}

} // namespace
} // namespace vantile
