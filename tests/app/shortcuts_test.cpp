/*
 * Tests the global shortcuts of the application against fake desktop services and a virtual
 * scheduler. The Keys fixture stores the shortcut option, builds and launches the application,
 * then drains the scheduler so any registration or notice work queued at launch has already run.
 * Each test then acts through the fake hot keys or the options, drains the scheduler again, and
 * checks the fake's registrations and call log, panel visibility, the stored option, the notice
 * window or the brightness samples. Work the application defers only shows up after runUntilIdle,
 * so every check on a deferred effect comes after a drain.
 */
#include "app/app_menu_panel.h"
#include "app/aux_window.h"
#include "app/key_bindings.h"
#include "app/ovra_application.h"
#include "async/virtual_scheduler.h"
#include "dialogs/notice_view.h"
#include "picture/brightness_control.h"
#include "platform/fake/shell_fakes.h"
#include "state/user_defaults.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QLabel>
#include <QSettings>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using platform::HotKeyID;
using platform::fake::FakeHotKeys;
using platform::fake::FakeShellServices;
namespace sim = platform::sim;

// Presses use the same modifier mask the application registers with; a press with other modifiers
// would not match a registration.
constexpr std::uint32_t kMods = KeyBindings::kModifiers;
// Shared by the refused-combination case below.
const QString kTakenSentence = "Another app is using one of the global shortcuts. The shortcuts could not be registered.";

// The application with fake desktop services on a small world, its shortcuts on or off.
struct Keys {
    // Declared before app, so the scheduler outlives the application during destruction.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    test::TempDir dir;
    test::InstalledWorld installed{test::fourDisplayArrangement()};
    // Settings live in an INI file inside the temporary directory, so each fixture starts from its
    // own empty defaults; dir is declared first so it exists by then.
    UserDefaults defaults{std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()),
                                                      QSettings::IniFormat)};
    FakeShellServices desktop;
    std::unique_ptr<OvraApplication> app;

    // taken lists key codes the fake refuses to register; handlerStatus is what the fake answers
    // when the handler is installed, 0 being the passing case in these tests.
    explicit Keys(bool on, std::set<std::uint32_t> taken = {}, std::int32_t handlerStatus = 0)
    {
        // Written before the application is built, so launch reads the intended value.
        defaults.setBool(on, "enableShortcuts");
        desktop.keys.taken = std::move(taken);
        desktop.keys.handlerStatus = handlerStatus;
        app = std::make_unique<OvraApplication>(defaults, desktop);
        app->launch({});
        scheduler.runUntilIdle();
    }
    ~Keys()
    {
        // The application goes first, then the drain runs whatever its teardown queued while the
        // scheduler is still alive.
        app.reset();
        scheduler.runUntilIdle();
    }
    FakeHotKeys& keys() { return desktop.keys; }
    // Yields 0 or 1, depending on whether a window named "notice" is open.
    int noticeWindows() { return app->window("notice") ? 1 : 0; }
};

TEST(Shortcuts, TheOptionRegistersTheThreeCombinationsUnderOneSignature)
{
    Keys k(true);
    ASSERT_EQ(k.keys().registered.size(), 3u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    for (const auto& [ref, r] : k.keys().registered) {
        EXPECT_EQ(r.modifiers, 0x1900u);
        EXPECT_EQ(r.id.signature, 0x4F565231u) << "\"OVR1\"";
        seen.emplace_back(r.id.id, r.keyCode);
    }
    // Pairs are (id, key code); comparing as a vector also checks their order, with ids 1 to 3 for
    // key codes 2, 126 and 125.
    EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 2}, {2, 126}, {3, 125}}));

    // Ctrl-Option-Command-D toggles the panel, on a later turn.
    EXPECT_EQ(k.keys().press(2, kMods), platform::kEventHandled);
    EXPECT_FALSE(k.app->panel()->isVisible());
    k.scheduler.runUntilIdle();
    EXPECT_TRUE(k.app->panel()->isVisible());
    k.keys().press(2, kMods);
    k.scheduler.runUntilIdle();
    EXPECT_FALSE(k.app->panel()->isVisible());

    // Presses of other signatures, or without a readable identity, are left to others.
    EXPECT_EQ(k.keys().deliver(HotKeyID{0x41424344, 1}), platform::kEventNotHandled);
    // A press whose identity cannot be read is passed on as well.
    EXPECT_EQ(k.keys().deliver(std::nullopt), platform::kEventNotHandled);
    k.scheduler.runUntilIdle();
    EXPECT_FALSE(k.app->panel()->isVisible());

    // Quitting unregisters everything.
    k.app->terminate();
    EXPECT_TRUE(k.keys().registered.empty());
    // The last call is the handler's removal, after the keys are unregistered.
    EXPECT_EQ(k.keys().log.back(), "remove");
}

TEST(Shortcuts, OneTakenCombinationUndoesEverythingAndTurnsTheOptionOff)
{
    // A combination another application holds, and a desktop without global hot keys (Wayland):
    // each says its own reason.
    struct Case {
        std::set<std::uint32_t> taken;
        std::int32_t handlerStatus;
        // The fake's call record. Case one: the handler installs, 2 registers, 126 is refused so
        // 125 is never tried, and 2 is unregistered before the handler is removed. Case two:
        // installing the handler fails, so nothing else is called.
        std::vector<std::string> log;
        QString sentence;
    } cases[] = {
        {{126}, 0, {"handler", "register 2", "register 126", "unregister 2", "remove"}, kTakenSentence},
        {{}, platform::kHotKeyUnavailable, {"handler"},
         "This desktop has no global shortcuts for applications: only an X11 session lets Vantile take key "
         "combinations for the whole desktop."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        Keys k(true, c.taken, c.handlerStatus);
        EXPECT_TRUE(k.keys().registered.empty());
        EXPECT_EQ(k.keys().log, c.log);
        EXPECT_FALSE(k.app->ovra().options().shortcuts());
        // Both the live option and the stored default must read off, so a restart does not try
        // again.
        EXPECT_FALSE(k.defaults.boolForKey("enableShortcuts")) << "stored off";
        ASSERT_EQ(k.noticeWindows(), 1);
        auto* view = qobject_cast<NoticeView*>(k.app->window("notice")->content());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->messageLabel()->text(), c.sentence);
        EXPECT_EQ(k.app->ovra().notice(), std::nullopt) << "the notice is not stored";
    }
}

TEST(Shortcuts, SwitchingOffAndOnRegistersEachKeyOnce)
{
    Keys k(false);
    EXPECT_TRUE(k.keys().log.empty());
    k.app->ovra().options().setShortcuts(true);
    // Switched off again right after switching on, before any drain.
    k.app->ovra().options().setShortcuts(false);
    EXPECT_TRUE(k.keys().registered.empty());
    k.app->ovra().options().setShortcuts(true);
    k.scheduler.runUntilIdle();
    EXPECT_EQ(k.keys().registered.size(), 3u);
    // Each switch-on makes its own registration of key 2, two in all here.
    EXPECT_EQ(std::count(k.keys().log.begin(), k.keys().log.end(), "register 2"), 2);
    EXPECT_EQ(k.noticeWindows(), 0);
}

TEST(Shortcuts, TheArrowsStepTheBrightnessOfTheDisplayUnderThePointer)
{
    Keys k(true);
    OvraState& ovra = k.app->ovra();
    // The pointer on B (2), which lies right of A in the world.
    const OvraDisplay b = [&] {
        for (const OvraDisplay& d : ovra.displays())
            if (d.id == 2)
                return d;
        return OvraDisplay{};
    }();
    ASSERT_EQ(b.id, 2u);
    // Five points inside B's origin, so B is the display under the pointer.
    k.desktop.pointerLocation.at = {b.bounds.x + 5, b.bounds.y + 5};

    struct Case {
        const char* what;
        std::optional<BrightnessSample> before;
        std::uint32_t key;
        std::optional<BrightnessSample> after;
    };
    // From 0.5 one step moves to 0.55 or 0.45; values are clamped at 1.0, an unavailable method is
    // left alone, and no entry is created for a display without a sample.
    const BrightnessSample dimmed{0.5, brightness::kSoftware};
    const Case cases[] = {
        {"up one step", dimmed, platform::kKeyCodeUpArrow, BrightnessSample{0.55, brightness::kSoftware}},
        {"down one step", dimmed, platform::kKeyCodeDownArrow, BrightnessSample{0.45, brightness::kSoftware}},
        {"full stays full", BrightnessSample{1.0, brightness::kSoftware}, platform::kKeyCodeUpArrow,
         BrightnessSample{1.0, brightness::kSoftware}},
        // Written as 0; the dimming overlay then answers with its floor.
        {"zero stays zero", BrightnessSample{0.0, brightness::kSoftware}, platform::kKeyCodeDownArrow,
         BrightnessSample{brightness::kDimFloor, brightness::kSoftware}},
        {"unavailable", BrightnessSample{0.5, brightness::kUnavailable}, platform::kKeyCodeUpArrow,
         BrightnessSample{0.5, brightness::kUnavailable}},
        {"no sample yet", std::nullopt, platform::kKeyCodeUpArrow, std::nullopt},
    };
    for (const Case& c : cases) {
        BrightnessSamples samples;
        if (c.before)
            samples[2] = *c.before;
        // Each case replaces the whole sample map, so nothing carries over from the previous case.
        ovra.setSamples(samples);
        k.keys().press(c.key, kMods);
        k.scheduler.runUntilIdle();
        const auto found = ovra.samples().find(2);
        const std::optional<BrightnessSample> after =
            found == ovra.samples().end() ? std::nullopt : std::optional<BrightnessSample>(found->second);
        ASSERT_EQ(after.has_value(), c.after.has_value()) << c.what;
        if (after) {
            // Compared with a tolerance, since 0.5 plus a step is not exact in floating point.
            EXPECT_NEAR(after->value, c.after->value, 1e-9) << c.what;
            EXPECT_EQ(after->method, c.after->method) << c.what;
        }
    }
}

} // namespace
} // namespace vantile
