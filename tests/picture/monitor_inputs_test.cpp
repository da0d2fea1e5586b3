/*
 * Tests how monitor inputs are read from DDC/CI capability strings, and the monitor adjustment and
 * input-switching calls on an emulated monitor. The parsing tests call parseInputCapabilities,
 * CapabilityFields and hexByte directly on byte spans. The title tests cover the names given to
 * input codes. The remaining tests run tasks from rig.bc() through a PictureRig, then check the
 * emulated monitor's VCP values, the bus transcript and the display's online state. Most of them
 * end by requiring rig.tidy().
 */
#include "picture_rig.h"

#include <thread>

namespace vantile::test {
namespace {

// The current input defaults to 0x0F, which is the value every successful case below expects in
// current.
std::optional<MonitorInputs> parse(const std::string& text, std::uint16_t current = 0x0F)
{
    // The span views the string's bytes in place, so text must outlive the parse call.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return parseInputCapabilities(std::span<const std::uint8_t>(bytes, text.size()), current);
}

TEST(CapabilityString, InputsListedUnderVcp60)
{
    using Choices = std::vector<std::uint16_t>;
    // A string that is balanced but nested 100000 deep, which must yield no inputs both on its own
    // and inside a vcp group.
    const std::string deep = std::string(100000, '(') + std::string(100000, ')');
    // Choices keep their first-seen order and drop repeats. In the worked example the 60 group "0F
    // 11 12 11" becomes 0F, 11, 12. Two vcp groups merge, so "11" followed by "12 11" becomes 11,
    // 12. A bare 60 counts only when another vcp group lists inputs for it. A code of 00 makes the
    // whole string invalid.
    const struct {
        const char* name;
        std::string text;
        std::optional<Choices> choices; // none: no inputs
    } cases[] = {
        {"worked example", "(prot(monitor)vcp(02 10 12 60(0F 11 12 11) DF)mccs_ver(2.1))", Choices{0x0F, 0x11, 0x12}},
        {"white space around", " \t(vcp( 60 ( 0F\r\n11 ) ))\n ", Choices{0x0F, 0x11}},
        {"text after the outer group", "(vcp(60(0F)))x", std::nullopt},
        {"a second outer group", "(vcp(60(0F)))(vcp(60(11)))", std::nullopt},
        {"input 00", "(vcp(60(00 0F)))", std::nullopt},
        {"repeats", "(vcp(60(0F 0F 11)))", Choices{0x0F, 0x11}},
        {"one digit", "(vcp(60(F)))", std::nullopt},
        {"three digits", "(vcp(60(0F0)))", std::nullopt},
        {"lower-case digits", "(vcp(60(0f 1a)))", Choices{0x0F, 0x1A}},
        {"VCP in capitals", "(prot(monitor)VCP(60(11)))", Choices{0x11}},
        {"a bare 60", "(vcp(10 60 12))", std::nullopt},
        {"a bare 60 and a listed one", "(vcp(60 10)vcp(60(12)))", Choices{0x12}},
        {"two vcp groups", "(vcp(60(11))vcp(10 60(12 11)))", Choices{0x11, 0x12}},
        {"a code that is not hexadecimal", "(vcp(1G 60(11)))", std::nullopt},
        {"a keyword without a group", "(prot vcp(60(11)))", std::nullopt},
        {"a group without a keyword", "(vcp(60(11))(x))", std::nullopt},
        {"groups of other codes are skipped", "(vcp(14(05 06 08) 60(11)))", Choices{0x11}},
        {"a nested group among the inputs", "(vcp(60(11 (12))))", std::nullopt},
        {"unbalanced, open", "(vcp(60(11))", std::nullopt},
        {"unbalanced, closed", "(vcp(60(11))))", std::nullopt},
        {"no outer group", "vcp(60(11))", std::nullopt},
        {"empty", "", std::nullopt},
        {"no inputs", "(vcp(10 12))", std::nullopt},
        {"deeply nested", deep, std::nullopt},
        {"deeply nested inside vcp", "(vcp(60(11)" + deep + "))", std::nullopt},
        {"bytes outside ASCII", "(vcp(60(11\xC3\xA9)))", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MonitorInputs> inputs = parse(c.text);
        // A case without choices expects the parse to fail outright, not to return an empty list.
        if (!c.choices) {
            EXPECT_FALSE(inputs.has_value());
            continue;
        }
        ASSERT_TRUE(inputs.has_value());
        EXPECT_EQ(inputs->choices, *c.choices);
        EXPECT_EQ(inputs->current, 0x0F);
    }
}

TEST(CapabilityString, FieldsConsumeAsTheyRead)
{
    // word() skips the leading spaces and returns "ab", but yields nothing when a group comes
    // next. group() returns the inner text with nested parentheses kept. An unclosed group yields
    // nothing and leaves the cursor on its opening parenthesis.
    const std::string text = "  ab(c(d)e) (open";
    CapabilityFields fields(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_EQ(fields.word(), "ab");
    EXPECT_FALSE(fields.word().has_value()) << "a group is next";
    auto group = fields.group();
    ASSERT_TRUE(group);
    EXPECT_EQ(std::string(group->begin(), group->end()), "c(d)e");
    EXPECT_FALSE(fields.group().has_value()) << "does not close";
    EXPECT_EQ(fields.word(), std::nullopt);
    EXPECT_FALSE(fields.atEnd()) << "the cursor stays on the open parenthesis";
}

TEST(CapabilityString, HexByte)
{
    // Exactly two hexadecimal digits in either case are accepted. One digit, three digits, a
    // non-digit or non-ASCII bytes give nullopt.
    EXPECT_EQ(hexByte("0F"), 0x0F);
    EXPECT_EQ(hexByte("ff"), 0xFF);
    EXPECT_EQ(hexByte("00"), 0);
    EXPECT_EQ(hexByte("F"), std::nullopt);
    EXPECT_EQ(hexByte("0F0"), std::nullopt);
    EXPECT_EQ(hexByte("0x"), std::nullopt);
    EXPECT_EQ(hexByte("\xC3\xA9"), std::nullopt);
}

// Codes 1 to 18 have names numbered within their kind, so 11 is the third tuner and 14 the third
// component input. Other codes read "Input 0x" followed by two upper-case hex digits.
TEST(MonitorInputTitles, NamesAndNumbers)
{
    const struct {
        std::uint16_t value;
        const char* title;
    } cases[] = {{1, "VGA 1"},           {3, "DVI 1"},          {5, "Composite 1"}, {7, "S-Video 1"},
                 {9, "Tuner 1"},         {11, "Tuner 3"},       {12, "Component 1"}, {14, "Component 3"},
                 {15, "DisplayPort 1"},  {16, "DisplayPort 2"}, {17, "HDMI 1"},      {18, "HDMI 2"},
                 {0, "Input 0x00"},      {19, "Input 0x13"},    {0x1B, "Input 0x1B"}, {0xFF, "Input 0xFF"}};
    for (const auto& c : cases)
        EXPECT_EQ(MonitorInputs::title(c.value), QString::fromLatin1(c.title)) << c.value;
    EXPECT_EQ((MonitorInputs{0x11, {0x0F, 0x11}}).currentTitle(), "HDMI 1");
    // A current code of 0x1B, which has no name and is not among the choices, is titled "Reported
    // input 0x1B".
    EXPECT_EQ((MonitorInputs{0x1B, {0x0F, 0x11}}).currentTitle(), "Reported input 0x1B");
    // VCP code 0x12 maps to contrast and 0x62 to volume. 0x10 maps to neither.
    EXPECT_EQ(monitorAdjustment(0x12), MonitorAdjustment::contrast);
    EXPECT_EQ(monitorAdjustment(0x62), MonitorAdjustment::volume);
    EXPECT_EQ(monitorAdjustment(0x10), std::nullopt);
}

// ---- on the emulated monitor ----

TEST(MonitorAdjustments, ReadContrastAndVolume)
{
    PictureRig rig;
    // The emulated monitor reports contrast 0.75 and volume 0.3. The panel and the unknown id 9
    // produce no value rather than a failure.
    EXPECT_EQ(rig.run(rig.bc().readAdjustment(kMonitor, MonitorAdjustment::contrast)).value, std::optional<double>(0.75));
    EXPECT_EQ(rig.run(rig.bc().readAdjustment(kMonitor, MonitorAdjustment::volume)).value, std::optional<double>(0.3));
    EXPECT_FALSE(*rig.run(rig.bc().readAdjustment(kPanel, MonitorAdjustment::contrast)).value);
    EXPECT_FALSE(*rig.run(rig.bc().readAdjustment(9, MonitorAdjustment::contrast)).value);
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorAdjustments, SetConfirmsOrFails)
{
    PictureRig rig;
    auto confirmed = rig.run(rig.bc().setAdjustment(kMonitor, MonitorAdjustment::contrast, 0.6));
    EXPECT_EQ(confirmed.value, std::optional<double>(0.6)) << confirmed.failure();
    // A confirmed contrast of 0.6 is stored on the monitor as 60 under code 0x12.
    EXPECT_EQ(rig.monitorValue(0x12), 60);

    // With a 1000 ms settle time the monitor cannot confirm the set. settleMs goes back to 0
    // afterwards so the later sets can confirm.
    rig.editMonitor([](sim::SimMonitor& m) { m.settleMs = 1000; });
    EXPECT_EQ(rig.run(rig.bc().setAdjustment(kMonitor, MonitorAdjustment::volume, 0.9)).failure(),
              "The display could not confirm the change through DDC/CI.");
    rig.editMonitor([](sim::SimMonitor& m) { m.settleMs = 0; });

    // The transcript is cleared so the check below sees only the bus traffic caused by the invalid
    // values.
    rig.i2c().clearTranscript();
    // Values above 1, negative values, NaN and infinity are all refused before any bus access.
    for (double bad : {1.01, -0.1, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(rig.run(rig.bc().setAdjustment(kMonitor, MonitorAdjustment::contrast, bad)).failure(),
                  "Choose a value between 0% and 100%.");
    EXPECT_TRUE(rig.i2c().transcript().empty()) << "nothing touches the bus";
    EXPECT_EQ(rig.run(rig.bc().setAdjustment(9, MonitorAdjustment::contrast, 0.5)).failure(), "The selected display disconnected.");
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorInputSources, ReadTheAdvertisedInputs)
{
    PictureRig rig;
    auto inputs = rig.run(rig.bc().inputSources(kMonitor));
    ASSERT_TRUE(inputs.value && *inputs.value);
    // The default monitor lists 0F, 11 and 12 and is showing 0F.
    EXPECT_EQ(**inputs.value, (MonitorInputs{0x0F, {0x0F, 0x11, 0x12}}));
    EXPECT_FALSE(*rig.run(rig.bc().inputSources(kPanel)).value);
    // A capability string without code 60 means no inputs are reported.
    rig.editMonitor([](sim::SimMonitor& m) { m.capabilities = "(vcp(10 12))"; });
    EXPECT_FALSE(*rig.run(rig.bc().inputSources(kMonitor)).value);
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorInputSources, SwitchingTable)
{
    const struct {
        const char* name;
        std::uint16_t value;
        std::function<void(sim::SimMonitor&)> monitor;
        const char* failure; // "" for success
        std::uint16_t inputAfter;
    } cases[] = {
        {"listed", 0x11, {}, "", 0x11},
        {"the one shown", 0x0F, {}, "", 0x0F},
        {"not listed", 0x10, {}, "The display did not advertise that input.", 0x0F},
        {"capability string unreadable",
         0x11,
         [](sim::SimMonitor& m) { m.faults = {{sim::MonitorTransaction::CapsRequest, 0, sim::FaultEffect::Nak, 0}}; },
         "The display did not advertise that input.",
         0x0F},
        {"the switch refused",
         0x11,
         [](sim::SimMonitor& m) { m.faults = {{sim::MonitorTransaction::SetRequest, 0, sim::FaultEffect::Nak, 0}}; },
         "The monitor could not accept the input change.",
         0x0F},
    };
    // A fresh rig per case keeps the faults injected by one case out of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRig rig;
        if (c.monitor)
            rig.editMonitor(c.monitor);
        auto outcome = rig.run(rig.bc().setInputSource(kMonitor, c.value));
        EXPECT_EQ(outcome.failure(), c.failure);
        // After a refusal the monitor's input stays 0x0F.
        EXPECT_EQ(rig.monitorValue(0x60), c.inputAfter);
        EXPECT_TRUE(rig.tidy());
    }
}

TEST(MonitorInputSources, ANewerSwitchSupersedesOneStillReading)
{
    PictureRig rig;
    std::shared_ptr<Outcome<void>> second;
    std::atomic<bool> taken{false};
    // When the first switch starts its first wait, a second switch is posted, and the thread
    // sleeps up to 5000 ms until the scheduler has run the marker posted after it. This way the
    // second switch starts while the first is still waiting.
    rig.clock.onNextWait([&] {
        rig.scheduler.post([&] {
            second = rig.start(rig.bc().setInputSource(kMonitor, 0x12));
            rig.scheduler.post([&] { taken = true; });
        });
        for (int i = 0; i < 5000 && !taken; ++i)
            std::this_thread::sleep_for(1ms);
    });
    auto first = rig.run(rig.bc().setInputSource(kMonitor, 0x11));
    ASSERT_TRUE(second && second->done);
    EXPECT_EQ(first.failure(), "cancelled");
    EXPECT_EQ(second->failure(), "");
    // Only the second switch's set reaches the monitor, written as code 60 followed by the bytes
    // 00 12.
    EXPECT_EQ(rig.sets(), std::vector<std::string>{"60 00 12"});
    EXPECT_EQ(rig.monitorValue(0x60), 0x12);
    EXPECT_TRUE(rig.tidy());
}

TEST(MonitorInputSources, SwitchingAwayFromThisComputerTakesTheDisplayOffline)
{
    sim::SimMonitor m = monitor();
    // The monitor shows this computer only on input 0x0F, so switching to 0x11 takes the display
    // offline.
    m.seenOnInputs = std::vector<std::uint16_t>{0x0F};
    PictureRig rig(pictureWorld(m));
    ASSERT_TRUE(rig.installed.platform().displays().isOnline(kMonitor));
    EXPECT_EQ(rig.run(rig.bc().setInputSource(kMonitor, 0x11)).failure(), "");
    EXPECT_FALSE(rig.installed.platform().displays().isOnline(kMonitor)) << "the monitor shows the other computer";
    // While offline, a brightness read returns 1.0 with the method "Unavailable".
    EXPECT_EQ(*rig.run(rig.bc().read(kMonitor)).value, (BrightnessSample{1.0, "Unavailable"}));

    // Switched back at the monitor itself, the display returns.
    rig.editMonitor([](sim::SimMonitor& monitor) { monitor.find(0x60)->current = 0x0F; });
    EXPECT_TRUE(rig.installed.platform().displays().isOnline(kMonitor));
    // Back on 0x0F, brightness is read again through DDC/CI.
    EXPECT_EQ(rig.run(rig.bc().read(kMonitor)).value->method, "DDC/CI backlight");
}

} // namespace
} // namespace vantile::test
