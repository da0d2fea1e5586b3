/*
 * Shared fixture for the state tests. Scene builds an OvraState over the threeDisplays world with
 * virtual time, defaults on a temporary INI file and fake shell services, and records the state's
 * callbacks. The constructor routes the world's clock, the configurator's delayed deliveries and
 * screen capture's delayed deliveries through the VirtualScheduler, so queued work runs only when
 * a test calls advance(). Members are built in declaration order, and the destructor resets the
 * state before the world and scheduler go. Helpers look up listed displays and modes, read the
 * platform's current mode and count recorded world calls by prefix.
 */
#pragma once

#include "async/virtual_scheduler.h"
#include "platform/fake/shell_fakes.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/state_probe.h"

#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantile {

namespace test {

using namespace std::chrono_literals;

inline constexpr const char* kUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
inline constexpr const char* kUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";
inline constexpr const char* kUuidC = "0D6C2B8E-1F3A-4E5D-8B7C-6A9F0E1D2C03";

// A (1): built in, two modes; B (2) to its right; C (3) below it.
inline sim::WorldModel threeDisplays()
{
    sim::WorldModel m;
    sim::SimDisplay a = display(1, kUuidA);
    a.builtIn = true;
    a.modes = {mode(1, 100, 60, 100, 60, 60), mode(2, 80, 50, 80, 50, 60)};
    a.currentMode = 1;
    sim::SimDisplay b = display(2, kUuidB);
    b.modes = {mode(11, 80, 40, 80, 40, 60), mode(12, 60, 30, 60, 30, 60)};
    b.currentMode = 11;
    // B's x origin equals A's width of 100, putting B flush against A's right edge.
    b.origin = {100, 0};
    sim::SimDisplay c = display(3, kUuidC);
    c.modes = {mode(21, 50, 30, 50, 30, 60)};
    c.currentMode = 21;
    // C's y origin equals A's height of 60, putting C directly below A.
    c.origin = {0, 60};
    m.displays = {a, b, c};
    return m;
}

// The state on a small in-memory world and virtual time, with its defaults on a temporary file
// and its callbacks recorded.
struct Scene {
    // Declared first, so it is built before and destroyed after everything that posts work to it.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    TempDir dir;
    InstalledWorld installed;
    // A reference into installed, valid only because installed is declared, and so built, before
    // it.
    sim::World& world;
    UserDefaults defaults;
    platform::fake::FakeShellServices shell;
    std::unique_ptr<OvraState> state;

    std::vector<std::chrono::milliseconds> reloads; // when the display list was published
    std::vector<QString> messages;
    int presented = 0;
    int closed = 0;

    explicit Scene(sim::WorldModel model = threeDisplays(), const std::function<void(UserDefaults&)>& seed = {})
        : installed(std::move(model))
        , world(installed.world())
        , defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()),
                                               QSettings::IniFormat))
    {
        // The world's timestamps follow virtual time, in milliseconds from scheduler.now().
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        // Delayed configurator work becomes a scheduler post after delayMs, so it runs only when a
        // test advances time.
        installed.platform().configurator().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        installed.platform().screenCapture().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        // The seed runs before the state is built, so the state reads the seeded values when it is
        // constructed.
        if (seed)
            seed(defaults);
        state = std::make_unique<OvraState>(defaults, &shell);
        QObject::connect(state.get(), &OvraState::displaysChanged, [this] { reloads.push_back(scheduler.now()); });
        state->showMessage = [this](const QString& text) {
            // The notice is set before the message is shown.
            EXPECT_EQ(state->notice(), text);
            messages.push_back(text);
        };
        state->presentPreview = [this] { ++presented; };
        state->closePreview = [this] { ++closed; };
    }
    ~Scene()
    {
        // The state goes before the world and the scheduler it uses.
        state.reset();
    }

    OvraState& ovra() { return *state; }
    std::chrono::milliseconds now() const { return scheduler.now(); }
    void advance(std::chrono::milliseconds by) { scheduler.advance(by); }

    // Returns a copy of the listed display with this id. A missing id records a test failure and
    // returns a default display, so the test can go on.
    OvraDisplay listed(DisplayID id)
    {
        if (auto it = std::find_if(state->displays().begin(), state->displays().end(),
                                   [id](const OvraDisplay& d) { return d.id == id; });
            it != state->displays().end())
            return *it;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    OvraMode modeWithID(DisplayID id, std::int64_t modeID)
    {
        for (const OvraMode& m : listed(id).modes)
            if (m.id == modeID)
                return m;
        ADD_FAILURE() << "no mode " << modeID;
        return {};
    }
    // Reads the platform's current mode directly rather than the state's listing, and dereferences
    // it, so the display must have a current mode.
    std::int32_t shownMode(DisplayID id) { return installed.platform().displays().currentMode(id)->ioModeID; }
    // Clears earlier calls before recording, so countCalls sees only calls made after this point.
    void record()
    {
        world.clearCalls();
        world.recordCalls(true);
    }
    std::size_t countCalls(const std::string& prefix)
    {
        std::size_t n = 0;
        for (const std::string& call : world.calls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
    void otherClient(DisplayID id, const std::function<void(sim::Write&)>& set) { test::otherClientWrites(world, id, set); }
};

} // namespace test
} // namespace vantile
