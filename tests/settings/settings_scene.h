/*
 * Test fixture for the settings view. SettingsScene wires an in-memory world, defaults kept in a
 * temporary INI file, fake shell services and a virtual scheduler to an OvraState. It records the
 * state's navigation and message callbacks in plain lists. The world's clock and the
 * configurator's delayed work both run on the virtual scheduler, so tests move time only through
 * advance and runUntilIdle. open builds the view, and settle must follow any change before widgets
 * are checked.
 */
#pragma once

#include "async/virtual_scheduler.h"
#include "platform/fake/shell_fakes.h"
#include "settings/settings_view.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/state_probe.h"
#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QApplication>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantile::test {

// A built-in panel (1, main), a monitor to its right (2) and a third monitor below (3), named
// "Panel", "Studio" and "Copy".
inline sim::WorldModel threeDisplaysForSettings()
{
    sim::WorldModel m;
    sim::SimDisplay a = display(1, "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01");
    a.builtIn = true;
    a.screenName = "Panel";
    a.modes = {mode(1, 1512, 982, 3024, 1964, 60)};
    // Each currentMode is the id passed first to mode for that display: 1, 11 and 21.
    a.currentMode = 1;
    sim::SimDisplay b = display(2, "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02");
    b.screenName = "Studio";
    // An x of 1512 matches the panel mode's 1512 width argument, placing Studio at its right edge.
    // Copy's y of 982 likewise puts it just below.
    b.origin = {1512, 0};
    b.modes = {mode(11, 1920, 1080, 1920, 1080, 60)};
    b.currentMode = 11;
    sim::SimDisplay c = display(3, "0D6C2B8E-1F3A-4E5D-8B7C-6A9F0E1D2C03");
    c.screenName = "Copy";
    c.origin = {0, 982};
    c.modes = {mode(21, 1512, 982, 1512, 982, 60)};
    c.currentMode = 21;
    m.displays = {a, b, c};
    return m;
}

// The settings view over the state on an in-memory world, fake desktop services and virtual
// time, with the state's navigation recorded.
struct SettingsScene {
    async::VirtualScheduler scheduler;
    // Members are built in declaration order and destroyed in reverse. The scheduler and its scope
    // therefore exist before the world and the state, and outlive them. world must follow
    // installed, because it refers into it.
    async::ScopedScheduler scope{scheduler};
    TempDir dir;
    InstalledWorld installed;
    sim::World& world;
    UserDefaults defaults;
    platform::fake::FakeShellServices shell;
    // Held by pointer so that the destructor can drop the view and the state before the final
    // scheduler run.
    std::unique_ptr<OvraState> state;
    std::unique_ptr<settings::SettingsView> view;

    std::vector<std::string> navigation; // "menu", "new", "modes <key>", "info <key>", "override <key>"
    std::vector<QString> messages;

    // seed runs on the defaults before the state exists, so whatever it writes is seen when the
    // state is built.
    explicit SettingsScene(sim::WorldModel model = sim::World::defaultModel(), const std::function<void(UserDefaults&)>& seed = {})
        : installed(std::move(model))
        , world(installed.world())
        , defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat))
    {
        // World time follows the scheduler's virtual clock instead of real time.
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        // Configurator work delayed by delayMs is posted on the virtual scheduler, so it only runs
        // when a test runs the scheduler.
        installed.platform().configurator().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        if (seed)
            seed(defaults);
        state = std::make_unique<OvraState>(defaults);
        OvraState& s = *state;
        s.showMenu = [this] { navigation.push_back("menu"); };
        s.showNewScreen = [this] { navigation.push_back("new"); };
        s.showModes = [this](const OvraDisplay& d) { navigation.push_back("modes " + d.key.toStdString()); };
        s.showInfo = [this](const OvraDisplay& d) { navigation.push_back("info " + d.key.toStdString()); };
        s.showOverride = [this](const OvraDisplay& d) { navigation.push_back("override " + d.key.toStdString()); };
        s.showMessage = [this](const QString& text) { messages.push_back(text); };
        // reload lists the displays. Brightness reads it starts finish only when a test runs the
        // scheduler.
        s.reload();
    }
    ~SettingsScene()
    {
        // The view goes first, then the state it refers to. Any work still queued is run after
        // that, so nothing stays pending when the scene ends.
        view.reset();
        state.reset();
        scheduler.runUntilIdle();
    }

    settings::SettingsView& open()
    {
        view = std::make_unique<settings::SettingsView>(*state, state->options(), shell);
        view->resize(820, 608);
        view->show();
        settle();
        return *view;
    }
    // Lets the queued view updates and deferred deletions run.
    void settle()
    {
        // Three rounds, because handling one batch of events can post more, including deferred
        // deletions that processEvents alone does not deliver here.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    OvraState& ovra() { return *state; }
    // Returns a copy of the listed display with this id. An unknown id fails the test and returns
    // a default OvraDisplay.
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : state->displays())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
};

} // namespace vantile::test
