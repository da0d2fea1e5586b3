// Per-display requests of the state: brightness with its debounce and counters, contrast and
// volume, input sources, the details of an expanded display and the display under the pointer.
#include "scene.h"

#include "ddc/virtual_hardware_clock.h"

#include "support/monitor_world.h"

#include <cmath>

namespace vantile::test {
namespace {

// The bare display has no backlight the tests can drive, so its brightness comes from software
// dimming (its sample source is "Software dimming").
constexpr DisplayID kBare = 3;

// The backlit panel (1) and the DDC/CI monitor (2) of the monitor world with modes and keys,
// and a bare display (3) to their right.
sim::WorldModel requestWorld()
{
    sim::WorldModel w = monitorWorld();
    w.displays[0].uuid = kUuidA;
    w.displays[0].modes = {mode(1, 1512, 982, 3024, 1964, 60)};
    w.displays[0].currentMode = 1;
    w.displays[1].uuid = kUuidB;
    w.displays[1].modes = {mode(7, 1920, 1080, 1920, 1080, 60)};
    w.displays[1].currentMode = 7;
    // The x of 3432 is 1512 + 1920, the two other displays' mode widths; with the panel at the
    // origin and the monitor beside it, the bare display starts where the monitor ends.
    sim::SimDisplay bare = display(kBare, kUuidC);
    bare.origin = {3432, 0};
    bare.modes = {mode(9, 1280, 800, 1280, 800, 60)};
    bare.currentMode = 9;
    w.displays.push_back(bare);
    return w;
}

// The state started on that world; the world's clock runs with both the scheduler and the
// hardware layer's clock, so the monitor's replies become ready.
struct Requests {
    // The clock is declared before its scope and the Scene, so the scope is in place while the
    // Scene is built, and members are destroyed in reverse order, so the scope goes before the
    // clock it refers to.
    ddc::VirtualHardwareClock clock;
    ddc::ScopedHardwareClock clockScope{clock};
    Scene s;

    explicit Requests(sim::WorldModel model = requestWorld()) : s(std::move(model))
    {
        // World time is scheduler time plus the hardware clock, so advancing either one moves it:
        // for example, 100 ms of scheduler time and 20 ms of hardware time give 120.
        s.world.setClock([this] { return std::int64_t(s.scheduler.now().count()) + clock.nowMs(); });
        s.ovra().start();
        // The initial reload's reads run to the end first, and the transcript is cleared after
        // them, so each test counts only the bus traffic it causes.
        s.scheduler.runUntilIdle();
        i2c().clearTranscript();
    }

    OvraState& o() { return s.ovra(); }
    sim::SimFramebufferI2C& i2c() { return s.installed.platform().framebufferI2C(); }
    void idle() { s.scheduler.runUntilIdle(); }
    // Transcript lines that begin with the bytes, e.g. "W 6E 51 84 03 10" for luminance Sets.
    std::vector<std::string> written(const std::string& prefix)
    {
        std::vector<std::string> out;
        // The rfind at position 0 is a starts-with check: it matches only when the prefix begins
        // the line.
        for (const auto& line : i2c().transcript())
            if (line.text.rfind(prefix, 0) == 0)
                out.push_back(line.text);
        return out;
    }
    std::size_t luminanceSets() { return written("W 6E 51 84 03 10").size(); }
    void editMonitor(const std::function<void(sim::SimMonitor&)>& change)
    {
        // The monitor sits on the first bus of the second framebuffer; the at() calls throw if the
        // world has no such framebuffer or bus.
        s.world.edit([&](sim::WorldModel& m) { change(*m.framebuffers.at(1).buses.at(0).monitor); });
    }
    std::uint16_t monitorValue(std::uint8_t code)
    {
        // This dereferences find's result without a check, so the code must exist on the monitor.
        return s.world.model().framebuffers.at(1).buses.at(0).monitor->find(code)->current;
    }
    BrightnessSample sample(DisplayID id)
    {
        auto it = o().samples().find(id);
        // A missing sample comes back as -1 with source "none", which no clamped value in 0..1 can
        // equal, so a comparison tells absence apart from any real sample.
        return it == o().samples().end() ? BrightnessSample{-1, "none"} : it->second;
    }
};

// ---- wiring into the reload ----

TEST(DisplayRequests, EveryReloadReadsEveryDisplayWithoutATask)
{
    Requests r;
    EXPECT_EQ(r.o().samples(), (BrightnessSamples{{kPanel, {0.5, "laptop backlight"}},
                                                   {kMonitor, {0.5, "DDC/CI backlight"}},
                                                   {kBare, {1.0, "Software dimming"}}}));
    // The reload filled the samples above without leaving any sample task behind.
    EXPECT_TRUE(OvraStateProbe::sampleTasks(r.o()).empty());

    // A write waiting out its debounce keeps its task through a reload.
    r.o().setBrightness(r.s.listed(kMonitor), 0.3, false);
    // A non-final move on the monitor leaves a pending write under the monitor's id.
    const async::TaskHandle write = OvraStateProbe::sampleTasks(r.o()).at(kMonitor);
    r.o().reload();
    // The handle stays the same, so the reload neither cancels nor replaces the waiting write.
    EXPECT_EQ(OvraStateProbe::sampleTasks(r.o()).at(kMonitor), write);
    // 100 ms is past the 70 ms debounce measured in SliderMovesAreDebounced, so the write has
    // landed and been confirmed by now.
    r.s.advance(100ms);
    EXPECT_EQ(r.sample(kMonitor), (BrightnessSample{0.3, "DDC/CI backlight"}));
}

TEST(DisplayRequests, StopClosesTheDimmingOverlays)
{
    Requests r;
    // A final request on the bare display dims it in software, which opens one overlay.
    r.o().setBrightness(r.s.listed(kBare), 0.4, true);
    r.idle();
    EXPECT_EQ(r.sample(kBare), (BrightnessSample{0.4, "Software dimming"}));
    ASSERT_EQ(r.s.shell.overlays.open().size(), 1u);
    r.o().stop();
    EXPECT_TRUE(r.s.shell.overlays.open().empty());
}

// ---- brightness ----

TEST(DisplayRequests, SliderMovesAreDebounced)
{
    {
        SCOPED_TRACE("ten moves 50 ms apart, then the release");
        Requests r;
        const OvraDisplay m = r.s.listed(kMonitor);
        // The moves come 50 ms apart, less than the 70 ms debounce, so each move restarts the wait
        // and none of them reaches the bus. The sample still shows each value at once.
        for (int i = 0; i < 10; ++i) {
            r.o().setBrightness(m, 0.1 + 0.05 * i, false);
            EXPECT_DOUBLE_EQ(r.sample(kMonitor).value, 0.1 + 0.05 * i) << "shown at once";
            r.s.advance(50ms);
        }
        // The final value is written without waiting and supersedes the pending move, so the bus
        // sees one Set in total.
        r.o().setBrightness(m, 0.8, true);
        r.idle();
        EXPECT_EQ(r.luminanceSets(), 1u) << "one write on the bus";
        // 0.8 lands as 80 on the monitor.
        EXPECT_EQ(r.monitorValue(0x10), 80);
        EXPECT_EQ(r.sample(kMonitor), (BrightnessSample{0.8, "DDC/CI backlight"}));
        EXPECT_TRUE(r.s.messages.empty()) << "superseded writes say nothing";
    }
    {
        SCOPED_TRACE("one move");
        Requests r;
        r.o().setBrightness(r.s.listed(kMonitor), 0.3, false);
        // At 69 ms nothing has been written and at 70 ms the write has, so the debounce is exactly
        // 70 ms.
        r.s.advance(69ms);
        EXPECT_EQ(r.luminanceSets(), 0u);
        r.s.advance(1ms);
        EXPECT_EQ(r.luminanceSets(), 1u);
        EXPECT_EQ(r.monitorValue(0x10), 30);
    }
    {
        SCOPED_TRACE("a final write");
        Requests r;
        r.o().setBrightness(r.s.listed(kMonitor), 0.3, true);
        r.idle();
        EXPECT_EQ(r.luminanceSets(), 1u);
        EXPECT_EQ(r.sample(kMonitor), (BrightnessSample{0.3, "DDC/CI backlight"}));
    }
}

TEST(DisplayRequests, ValuesAreClamped)
{
    const struct {
        double value;
        double shown;
        std::uint16_t written;
    } cases[] = {{1.3, 1.0, 100}, {-0.2, 0.0, 0}, {std::nan(""), 0.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Requests r;
        r.o().setBrightness(r.s.listed(kMonitor), c.value, true);
        // The clamped value is already shown before the scheduler runs.
        EXPECT_EQ(r.sample(kMonitor).value, c.shown);
        r.idle();
        EXPECT_EQ(r.monitorValue(0x10), c.written);
        EXPECT_EQ(r.sample(kMonitor), (BrightnessSample{c.shown, "DDC/CI backlight"}));
    }
}

TEST(DisplayRequests, NoUsableSampleChangesNothing)
{
    const struct {
        const char* name;
        std::optional<BrightnessSample> sample;
    } cases[] = {{"no sample", std::nullopt}, {"unavailable", BrightnessSample{1.0, "Unavailable"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Requests r;
        BrightnessSamples samples = r.o().samples();
        if (c.sample)
            samples[kMonitor] = *c.sample;
        else
            samples.erase(kMonitor);
        r.o().setSamples(samples);
        // Recording starts here, so the calls checked below are only those that the request
        // causes.
        r.s.record();
        r.o().setBrightness(r.s.listed(kMonitor), 0.3, true);
        // The samples are unchanged, no write task is created, and after idling the world has seen
        // no call at all.
        EXPECT_EQ(r.o().samples(), samples);
        EXPECT_FALSE(OvraStateProbe::sampleTasks(r.o()).contains(kMonitor));
        r.idle();
        EXPECT_TRUE(r.s.world.calls().empty());
    }
}

TEST(DisplayRequests, AReadOvertakenByAWriteIsDropped)
{
    Requests r;
    const OvraDisplay m = r.s.listed(kMonitor);
    std::vector<double> shown;
    // Each samplesChanged emission appends the monitor's value at that moment, so the vector
    // traces every publish.
    QObject::connect(&r.o(), &OvraState::samplesChanged, [&] { shown.push_back(r.sample(kMonitor).value); });
    // The read is still in flight when the write starts. Its result comes back after the write's
    // optimistic value, so the state drops it, and only the write's two publishes remain.
    r.o().readBrightness(m);
    r.o().setBrightness(m, 0.8, true);
    r.idle();
    EXPECT_EQ(shown, (std::vector<double>{0.8, 0.8})) << "the optimistic value, then the confirmed one";
}

TEST(DisplayRequests, AFailedWriteIsToldAndReadAgain)
{
    Requests r;
    // With a settle time of 1000 ms the monitor cannot confirm the write in time, so the write
    // counts as failed.
    r.editMonitor([](sim::SimMonitor& m) { m.settleMs = 1000; });
    r.o().setBrightness(r.s.listed(kMonitor), 0.8, true);
    // The optimistic value is shown before the write fails.
    EXPECT_EQ(r.sample(kMonitor).value, 0.8);
    r.idle();
    // The sentence names the display.
    EXPECT_EQ(r.s.messages,
              std::vector<QString>{r.s.listed(kMonitor).name + " could not confirm the change through DDC/CI."});
    // After the failure the value is read back from the monitor, and it still holds 0.5.
    EXPECT_EQ(r.sample(kMonitor), (BrightnessSample{0.5, "DDC/CI backlight"})) << "what the display shows";

    // Software dimming on a display that now mirrors another is refused the same way.
    r.s.messages.clear();
    // Once the bare display mirrors the panel, software dimming no longer has a desktop of its own
    // to dim.
    r.s.world.edit([](sim::WorldModel& m) { m.find(kBare)->mirrorSource = kPanel; });
    r.o().setBrightness(r.s.listed(kBare), 0.5, true);
    r.idle();
    EXPECT_EQ(r.s.messages, std::vector<QString>{"Software dimming requires a display with its own desktop."});
    // The refused display's sample becomes 1.0 with source "Unavailable".
    EXPECT_EQ(r.sample(kBare), (BrightnessSample{1.0, "Unavailable"}));
}

// ---- contrast and volume ----

TEST(DisplayRequests, Extras)
{
    Requests r;
    const OvraDisplay m = r.s.listed(kMonitor);
    // A second read asked for while the first is pending is folded into it, so the bus sees one
    // read.
    r.o().readExtras(m);
    r.o().readExtras(m);
    r.idle();
    EXPECT_EQ(r.written("W 6E 51 82 01 12").size(), 1u) << "two presses, one read";
    EXPECT_EQ(r.o().extras(), (MonitorExtras{{kMonitor, {{MonitorAdjustment::contrast, 0.75}, {MonitorAdjustment::volume, 0.3}}}}));

    r.o().readExtras(r.s.listed(kPanel));
    // A built-in panel gets no adjustment task, so the request ends before any bus access.
    EXPECT_FALSE(OvraStateProbe::adjustmentTasks(r.o()).contains(kPanel)) << "a built-in display reads nothing";

    r.o().setExtra(m, MonitorAdjustment::contrast, 0.6);
    r.idle();
    EXPECT_EQ(r.o().extras().at(kMonitor).at(MonitorAdjustment::contrast), 0.6);
    // The contrast write lands as 60 in the monitor's 0x12 value.
    EXPECT_EQ(r.monitorValue(0x12), 60);

    // A 1000 ms settle time makes the next write unconfirmed, and the failed volume is then read
    // back as 0.3.
    r.editMonitor([](sim::SimMonitor& mon) { mon.settleMs = 1000; });
    r.o().setExtra(m, MonitorAdjustment::volume, 0.9);
    r.idle();
    EXPECT_EQ(r.s.messages, std::vector<QString>{m.name + " could not confirm the change through DDC/CI."});
    EXPECT_EQ(r.o().extras().at(kMonitor).at(MonitorAdjustment::volume), 0.3) << "read again";

    r.editMonitor([](sim::SimMonitor& mon) {
        // With both codes erased, the monitor lacks either control, and the read stores an empty
        // map rather than leaving no entry.
        std::erase_if(mon.vcp, [](const sim::SimVcp& v) { return v.code == 0x12 || v.code == 0x62; });
    });
    r.o().readExtras(m);
    r.idle();
    EXPECT_EQ(r.o().extras(), (MonitorExtras{{kMonitor, {}}})) << "an empty map for a monitor without either";
}

TEST(DisplayRequests, AWriteThatCancelsTheOtherControlReadsBothAfterwards)
{
    Requests r;
    const OvraDisplay m = r.s.listed(kMonitor);
    // The state believes contrast is at 0.6 while the monitor still holds 75, as if a slider had
    // been moved without a write.
    r.o().setExtras({{kMonitor, {{MonitorAdjustment::contrast, 0.6}}}}); // as the slider left it
    // The volume write is queued right after the contrast write and cancels it before it is sent.
    // Both controls are then read again, so contrast shows the monitor's real 75 and not the stale
    // 0.6.
    r.o().setExtra(m, MonitorAdjustment::contrast, 0.6);
    r.o().setExtra(m, MonitorAdjustment::volume, 0.4);
    r.idle();
    EXPECT_EQ(r.monitorValue(0x12), 75) << "the contrast write was cancelled before it was sent";
    EXPECT_EQ(r.o().extras(), (MonitorExtras{{kMonitor, {{MonitorAdjustment::contrast, 0.75}, {MonitorAdjustment::volume, 0.4}}}}));
    EXPECT_TRUE(r.s.messages.empty());
}

// ---- input sources ----

TEST(DisplayRequests, InputsAreReadOnceAtATime)
{
    Requests r;
    const OvraDisplay m = r.s.listed(kMonitor);
    r.o().readInputs(m);
    // The second call is ignored while the first read is running; readingInputs marks the monitor
    // once.
    r.o().readInputs(m);
    EXPECT_EQ(r.o().readingInputs(), DisplayIDs{kMonitor});
    r.idle();
    EXPECT_EQ(r.written("W 6E 51 83 F3 00 00").size(), 1u);
    // The read gives the current input 0x0F and the three inputs the monitor advertises.
    EXPECT_EQ(r.o().inputs(), (InputSources{{kMonitor, MonitorInputs{0x0F, {0x0F, 0x11, 0x12}}}}));
    EXPECT_TRUE(r.o().readingInputs().empty());

    // The display goes while its inputs are read: the purge clears the mark, and the late result
    // leaves everything as it is.
    r.o().readInputs(m);
    // The display goes offline mid-read; the reload purges it, which clears both the reading mark
    // and its stored inputs, and the read that finishes later does not add them back.
    r.s.world.edit([](sim::WorldModel& w) { w.find(kMonitor)->online = false; });
    r.o().reload();
    EXPECT_TRUE(r.o().readingInputs().empty());
    r.idle();
    EXPECT_TRUE(r.o().readingInputs().empty());
    EXPECT_TRUE(r.o().inputs().empty());
}

TEST(DisplayRequests, ASwitchShowsTheNewInputAtOnce)
{
    Requests r;
    const OvraDisplay m = r.s.listed(kMonitor);
    r.o().readInputs(m);
    r.idle();
    // The new input is shown at once and written to the monitor, with no message.
    r.o().setInput(0x11, m);
    r.idle();
    EXPECT_TRUE(r.s.messages.empty());
    EXPECT_EQ(r.monitorValue(0x60), 0x11);
    EXPECT_EQ(r.o().inputs().at(kMonitor).current, 0x11);
    EXPECT_EQ(r.o().inputs().at(kMonitor).currentTitle(), "HDMI 1");

    // 0x10 is not among the advertised 0x0F, 0x11 and 0x12, so the switch is refused with a
    // message.
    r.o().setInput(0x10, m);
    r.idle();
    EXPECT_EQ(r.s.messages, std::vector<QString>{"The display did not advertise that input."});
}

TEST(DisplayRequests, AStaleDisplayValueSwitchesNothing)
{
    Requests r;
    const OvraDisplay old = r.s.listed(kMonitor);
    // Another monitor now carries the identifier.
    r.s.world.edit([](sim::WorldModel& w) { w.find(kMonitor)->uuid = "11111111-2222-4333-8444-555555555555"; });
    r.o().reload();
    r.idle();
    // The transcript is cleared after the reload, so the empty check below covers only the switch
    // attempt.
    r.i2c().clearTranscript();
    r.o().setInput(0x11, old);
    r.idle();
    EXPECT_EQ(r.s.messages, std::vector<QString>{"The selected display disconnected."});
    EXPECT_TRUE(r.written("W 6E 51 84 03 60").empty());
    EXPECT_EQ(r.monitorValue(0x60), 0x0F);
}

TEST(DisplayRequests, ASwitchFailingDuringShutdownSaysNothing)
{
    Requests r;
    // The switch would fail, since its inputs were never read, but stop runs before it completes,
    // so the failure produces neither a message nor a notice.
    r.o().setInput(0x10, r.s.listed(kMonitor));
    r.o().stop();
    r.idle();
    EXPECT_TRUE(r.s.messages.empty());
    EXPECT_FALSE(r.o().notice());
}

// ---- expanded displays ----

TEST(DisplayRequests, ExpandingReadsTheDetails)
{
    Requests r;
    // The hardware option is turned on for this test; with it on, expanding the monitor also fills
    // its extras.
    r.o().options().setHardware(true);
    const OvraDisplay m = r.s.listed(kMonitor);
    r.o().toggleExpanded(m);
    // Rotations are read as soon as the display is expanded, while the extras arrive only after
    // the scheduler runs.
    EXPECT_EQ(r.o().expanded(), DisplayKeys{m.key});
    EXPECT_TRUE(r.o().rotations().contains(kMonitor));
    r.idle();
    EXPECT_TRUE(r.o().extras().contains(kMonitor));

    // Collapsing reads nothing.
    r.o().setRotations({});
    r.o().toggleExpanded(m);
    EXPECT_TRUE(r.o().expanded().empty());
    EXPECT_TRUE(r.o().rotations().empty());

    // Every reload reads the expanded displays again.
    r.o().setExpanded({m.key});
    r.o().reload();
    EXPECT_TRUE(r.o().rotations().contains(kMonitor));
    EXPECT_FALSE(r.o().rotations().contains(kPanel));
}

// ---- the display under the pointer ----

TEST(DisplayRequests, FocusDisplay)
{
    // A (1, main) 100 x 60 at the origin, B (2) 80 x 40 to its right, C (3) 50 x 30 below A.
    const struct {
        const char* name;
        platform::Point pointer;
        std::vector<DisplayID> listed;
        std::optional<DisplayID> expected;
    } cases[] = {
        {"inside a listed screen", {150, 20}, {1, 2, 3}, 2},
        {"on the edge A shares with B", {100, 10}, {1, 2, 3}, 2},
        {"on the edge A shares with C", {25, 60}, {1, 2, 3}, 3},
        {"the last point of A", {99.5, 59.5}, {1, 2, 3}, 1},
        {"on an unlisted screen", {10, 70}, {1, 2}, 1},
        {"off every screen", {500, 500}, {1, 2, 3}, 1},
        {"no main display listed", {500, 500}, {2, 3}, 2},
        {"nothing listed", {150, 20}, {}, std::nullopt},
    };
    // The cases show that each screen's bounds are half-open: x 100 belongs to B rather than A, y
    // 60 belongs to C, and (99.5, 59.5) still belongs to A. A point that falls on no listed screen
    // goes to the main display, or to display 2 when the main display is not listed, and there is
    // no result when nothing is listed.
    Scene s;
    s.ovra().start();
    s.scheduler.runUntilIdle();
    const DisplayList all = s.ovra().displays();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayList listed;
        for (const OvraDisplay& d : all)
            if (std::find(c.listed.begin(), c.listed.end(), d.id) != c.listed.end())
                listed.push_back(d);
        // Each case lists a subset of the displays read once at the start, so the unlisted screen
        // C can still lie under the pointer.
        s.ovra().setDisplays(listed);
        s.shell.pointerLocation.at = c.pointer;
        const std::optional<OvraDisplay> focus = s.ovra().focusDisplay();
        EXPECT_EQ(focus ? std::optional<DisplayID>(focus->id) : std::nullopt, c.expected);
    }
}

} // namespace
} // namespace vantile::test
