/*
 * Builds a brightness-control test rig on a simulated world with virtual time. The rig holds a
 * virtual scheduler and a hooked hardware clock in scope objects, installs a world with a backlit
 * panel, a DDC/CI monitor and a bare display, and creates the BrightnessControl last, with or
 * without the fake dimming overlays. Tests hand coroutines to start or run, which record each
 * task's value or exception in a shared Outcome, and then inspect the monitor's bus transcript and
 * VCP values. The world's clock reads both the scheduler and the hardware clock, so time passing
 * on either is seen by the simulated displays.
 */
#pragma once

#include "async/task.h"
#include "async/virtual_scheduler.h"
#include "ddc/virtual_hardware_clock.h"
#include "picture/brightness_control.h"
#include "platform/fake/shell_fakes.h"

#include "support/monitor_world.h"
#include "support/worlds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vantile {

// Lets GoogleTest print a sample in assertion messages as (value, "method") instead of as raw
// bytes.
inline void PrintTo(const BrightnessSample& sample, std::ostream* out)
{
    *out << "(" << sample.value << ", \"" << sample.method.toStdString() << "\")";
}

// Reaches the entries that no caller sees.
struct BrightnessControlProbe {
    // Returns the entry's address only for identity or presence checks, or nullptr when the
    // control has no entry for the id; the entry's type stays hidden behind void.
    static const void* entry(BrightnessControl& c, DisplayID id)
    {
        auto it = c.entries_.find(id);
        return it == c.entries_.end() ? nullptr : it->second.get();
    }
    // Shares the connection held by the id's entry, or returns nullptr when the control has no
    // entry for that id.
    static std::shared_ptr<BrightnessConnection> connection(BrightnessControl& c, DisplayID id)
    {
        auto it = c.entries_.find(id);
        return it == c.entries_.end() ? nullptr : it->second->connection;
    }
};

namespace test {

using namespace std::chrono_literals;

constexpr DisplayID kBare = 3; // neither backlight nor DDC/CI

// The hardware layer's virtual clock, with a hook that runs (once) in the next wait, on the
// hardware queue's thread, while an exchange waits on the bus.
class HookedClock final : public ddc::HardwareClock {
public:
    std::chrono::nanoseconds now() override { return inner.now(); }
    // Advances the inner virtual clock first, then takes the hook out under the lock and runs it
    // after the lock is released, so a hook that calls onNextWait to arm a further hook does not
    // deadlock.
    void sleep(std::chrono::nanoseconds duration) override
    {
        inner.sleep(duration);
        std::function<void()> hook;
        {
            std::lock_guard guard(mutex_);
            // Exchanging leaves hook_ empty, so each armed hook runs in one wait only.
            hook = std::exchange(hook_, {});
        }
        if (hook)
            hook();
    }
    // Arming again before a wait replaces the pending hook; only the latest one runs.
    void onNextWait(std::function<void()> hook)
    {
        std::lock_guard guard(mutex_);
        hook_ = std::move(hook);
    }

    // Public so the rig's world clock can read its milliseconds directly.
    ddc::VirtualHardwareClock inner;

private:
    std::mutex mutex_;
    std::function<void()> hook_;
};

// The panel (1, backlight) and the monitor (2, DDC/CI) of the monitor world, each with a
// screen, and a bare display (3) to their right.
inline sim::WorldModel pictureWorld(sim::SimMonitor m = monitor())
{
    // Displays 0 and 1 come from the monitor world; only their modes are set here.
    sim::WorldModel w = monitorWorld(std::move(m));
    w.displays[0].modes = {mode(1, 1512, 982, 3024, 1964, 60)};
    w.displays[0].currentMode = 1;
    w.displays[1].modes = {mode(7, 1920, 1080, 1920, 1080, 60)};
    w.displays[1].currentMode = 7;
    sim::SimDisplay bare = display(kBare);
    bare.vendor = 0x1234;
    bare.model = 0x10;
    bare.serial = 77;
    // 3432 is 1512 + 1920, the two logical widths given to the first two displays above.
    bare.origin = {3432, 0};
    bare.modes = {mode(9, 1280, 800, 1280, 800, 60)};
    bare.currentMode = 9;
    w.displays.push_back(bare);
    return w;
}

template <class T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    // Set however the task ends, so false after running means the task never finished.
    bool done = false;

    // The sentence of the error, "cancelled" for the cancellation error, "" when none.
    std::string failure() const
    {
        if (!error)
            return "";
        // Rethrows to classify the error. The cancellation handler comes first so a cancellation
        // is named even if it derives from std::exception, and an error of any other type escapes
        // from failure itself.
        try {
            std::rethrow_exception(error);
        } catch (const async::CancellationError&) {
            return "cancelled";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

// A brightness control on an installed world, virtual time and the fake overlays.
struct PictureRig {
    // Declared ahead of the world and the control, so the scheduler and clock scopes are built
    // first and torn down last.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler schedulerScope{scheduler};
    HookedClock clock;
    ddc::ScopedHardwareClock clockScope{clock};
    InstalledWorld installed;
    platform::fake::FakeDimmingOverlays overlays;
    std::unique_ptr<BrightnessControl> control;

    explicit PictureRig(sim::WorldModel model = pictureWorld(), bool withOverlays = true)
        : installed(std::move(model))
    {
        // The world's time is the scheduler's count plus the hardware clock's milliseconds, so
        // waiting on either advances what the simulated world sees.
        world().setClock([this] { return std::int64_t(scheduler.now().count()) + clock.inner.nowMs(); });
        // Without overlays the control gets nullptr; with them it keeps a pointer to the member.
        control = std::make_unique<BrightnessControl>(withOverlays ? &overlays : nullptr);
    }
    // Resets the control before any member is destroyed, while the world, the overlays and both
    // scopes are still in place.
    ~PictureRig() { control.reset(); }

    sim::World& world() { return installed.world(); }
    sim::SimFramebufferI2C& i2c() { return installed.platform().framebufferI2C(); }
    BrightnessControl& bc() { return *control; }
    // True when no I2C exchange is left in flight and none was misused.
    bool tidy() { return i2c().outstanding() == 0 && i2c().misuses() == 0; }
    void editMonitor(const std::function<void(sim::SimMonitor&)>& change)
    {
        // Assumes the monitor sits on bus 0 of framebuffer 1; at() throws when either is missing.
        world().edit([&](sim::WorldModel& m) { change(*m.framebuffers.at(1).buses.at(0).monitor); });
    }
    std::uint16_t monitorValue(std::uint8_t code)
    {
        sim::WorldModel m = world().model();
        // Reads a snapshot copy of the model. find's result is dereferenced without a check, so
        // the code must be one the monitor has.
        return m.framebuffers.at(1).buses.at(0).monitor->find(code)->current;
    }
    // The Set VCP Feature requests on the monitor's bus, as "<code> <value>".
    std::vector<std::string> sets()
    {
        std::vector<std::string> out;
        for (const auto& line : i2c().transcript())
            if (line.text.rfind("W 6E 51 84 03 ", 0) == 0)
                out.push_back(line.text.substr(14, 8));
        return out;
    }

    template <class T>
    std::shared_ptr<Outcome<T>> start(async::Task<T> task)
    {
        // The Outcome is shared between the caller and the spawned body, so it stays valid however
        // long the task runs.
        auto out = std::make_shared<Outcome<T>>();
        auto body = [out, task = std::move(task)]() mutable -> async::Task<> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await task;
                    out->value = true;
                } else {
                    out->value.emplace(co_await task);
                }
            } catch (...) {
                // Any exception, cancellation included, is stored rather than left to escape the
                // spawned body.
                out->error = std::current_exception();
            }
            out->done = true;
        };
        async::spawn(std::move(body));
        return out;
    }
    // Runs the task to its end.
    template <class T>
    Outcome<T> run(async::Task<T> task)
    {
        auto out = start(std::move(task));
        // Runs everything that can run. A task still waiting on an event that never comes leaves
        // done false, which the expectation reports, and the returned copy then holds no value.
        scheduler.runUntilIdle();
        EXPECT_TRUE(out->done);
        return *out;
    }
};

} // namespace test
} // namespace vantile
