/*
 * Reads and sets each display's brightness through one of three routes: the backlight interface,
 * the monitor's DDC/CI brightness feature, or a software overlay that dims the screen. Each
 * display has an Entry holding a shared BrightnessConnection, the route found by the last probe
 * and any overlay. An entry is replaced when the display's connection identity changes and retired
 * on reconcile or shutdown. Hardware calls run on hardwareQueue_, and after each await the
 * coroutines check the lifetime guard, the entry's currency and their ticket before using the
 * result.
 */
#include "picture/brightness_control.h"

#include "ddc/apple_backlight.h"
#include "ddc/monitor_bus.h"
#include "ddc/monitor_vcp.h"
#include "platform/desktop_screens.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vantile {

namespace {

struct Reading {
    BrightnessRoute route = BrightnessRoute::unavailable;
    double value = 1.0;
};

} // namespace

QString routeText(BrightnessRoute route)
{
    switch (route) {
    case BrightnessRoute::apple:
        return brightness::kApple;
    case BrightnessRoute::monitor:
        return brightness::kMonitor;
    case BrightnessRoute::software:
        return brightness::kSoftware;
    case BrightnessRoute::unavailable:
        break;
    }
    // The unavailable route and any value outside the enum both fall through to the unavailable
    // text.
    return brightness::kUnavailable;
}

void BrightnessControl::Entry::clearShade()
{
    if (shade) {
        shade->close();
        shade.reset();
    }
    // Resetting to 1.0 records that no dimming is in effect once the overlay is gone.
    shadeLevel = 1.0;
}

void BrightnessControl::Entry::retire()
{
    // The connection is marked not live first, so hardware work still holding it fails its next
    // matches check.
    connection->retire();
    clearShade();
}

BrightnessControl::BrightnessControl(platform::DimmingOverlays* overlays) : overlays_(overlays) { }

BrightnessControl::~BrightnessControl()
{
    // Work still queued stops at its next step.
    for (auto& [id, e] : entries_)
        e->retire();
}

BrightnessControl::EntryPtr BrightnessControl::entryToWrite(DisplayID display, double value)
{
    // NaN, infinities and anything outside 0…1 are refused before any entry is looked up or
    // created.
    if (!std::isfinite(value) || value < 0 || value > 1)
        throw DisplayBrightnessError::invalidValue();
    EntryPtr e = entry(display);
    if (!e)
        throw DisplayBrightnessError::disconnected();
    return e;
}

BrightnessControl::EntryPtr BrightnessControl::entry(DisplayID display)
{
    std::optional<DisplayConnectionID> identity;
    // No identity is sought after shutdown or for a display outside the last reconciled set;
    // before the first reconcile every display is asked.
    if (!stopped_ && (!activeIDs_ || activeIDs_->contains(display)))
        identity = DisplayConnectionID::of(display);
    auto it = entries_.find(display);
    // An entry survives only while the same physical connection stands behind the ID; otherwise it
    // is retired and replaced, and work tied to the old one is abandoned.
    if (it != entries_.end() && identity && it->second->connection->identity() == *identity)
        return it->second;
    if (it != entries_.end()) {
        it->second->retire();
        entries_.erase(it);
    }
    if (!identity)
        return nullptr;
    auto made = std::make_shared<Entry>();
    made->connection = std::make_shared<BrightnessConnection>(std::move(*identity));
    entries_.emplace(display, made);
    return made;
}

bool BrightnessControl::isCurrent(DisplayID display, const EntryPtr& e) const
{
    auto it = entries_.find(display);
    // Compares pointers, so an entry that entry() replaced or reconcile dropped no longer counts,
    // even for the same display.
    return it != entries_.end() && it->second == e;
}

std::optional<platform::Rect> BrightnessControl::independentScreen(DisplayID display)
{
    platform::Platform& platform = platform::current();
    // Mirror sources count too: an overlay on a mirror set's screen would dim every display of it.
    if (platform.displays().isInMirrorSet(display))
        return std::nullopt;
    for (const platform::DesktopScreen& screen : platform.desktopScreens().screens())
        if (screen.number && *screen.number == std::int64_t(display))
            return screen.frame;
    return std::nullopt;
}

std::optional<platform::Rect> BrightnessControl::dimmableScreen(DisplayID display)
{
    // Software dimming needs an overlay provider with composited translucency; without it there is
    // no software route.
    if (!overlays_ || !overlays_->translucencyComposited())
        return std::nullopt;
    return independentScreen(display);
}

// ---- brightness ----

async::Task<BrightnessSample> BrightnessControl::read(DisplayID display)
{
    const async::WeakGuard guard = lifetime_.guard();
    EntryPtr e = entry(display);
    if (!e)
        co_return BrightnessSample{1.0, brightness::kUnavailable};
    // An active shade answers without touching the hardware, unless its screen can no longer be
    // dimmed; then the shade is removed and the hardware probed.
    if (e->shade) {
        if (dimmableScreen(display))
            co_return BrightnessSample{e->shadeLevel, brightness::kSoftware};
        e->clearShade();
    }
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    // Both are tried on every read, the backlight first: the route found last time is no shortcut.
    auto probe = [connection, display]() -> std::optional<Reading> {
        if (!connection->matches(std::nullopt))
            return std::nullopt;
        double value = 0;
        if (OVReadAppleBacklight(display, value))
            return Reading{BrightnessRoute::apple, value};
        auto wanted = [&connection] { return connection->matches(std::nullopt); };
        if (OVReadMonitorVCP(display, feature::kBrightness, wanted, value))
            return Reading{BrightnessRoute::monitor, value};
        // A monitor whose bus this user may not open is not dimmed in software instead: that
        // would hide what the access notice asks the person to fix.
        if (ddc::monitorBusDenied(display))
            return Reading{BrightnessRoute::unavailable, 1.0};
        return std::nullopt;
    };
    const std::optional<Reading> reading = co_await hardwareQueue_.run(probe);
    // The control may be gone or the entry replaced while the probe ran; any of these reports
    // unavailable rather than a stale route.
    if (!guard || !isCurrent(display, e) || !connection->matches(std::nullopt))
        co_return BrightnessSample{1.0, brightness::kUnavailable};
    // A shade that a set() call put up during the probe takes precedence over the hardware
    // reading.
    if (e->shade)
        co_return BrightnessSample{e->shadeLevel, brightness::kSoftware};
    if (!reading) {
        // With no hardware route, the route becomes software if the screen can be dimmed
        // independently and unavailable otherwise; both report full brightness.
        e->route = dimmableScreen(display) ? BrightnessRoute::software : BrightnessRoute::unavailable;
        co_return BrightnessSample{1.0, routeText(*e->route)};
    }
    e->route = reading->route;
    co_return BrightnessSample{reading->value, routeText(reading->route)};
}

std::optional<QString> BrightnessControl::takeAccessNotice()
{
    QStringList sentences;
    for (const platform::I2CAccessProblem& p : platform::current().framebufferI2C().takeAccessProblems()) {
        const QString device = QString::fromStdString(p.device);
        const QString connector = QString::fromStdString(p.connector);
        // Each reported problem gives one sentence chosen by its cause, and all sentences are
        // joined with spaces into one notice.
        if (p.cause == platform::I2CAccessProblem::Cause::NoDeviceNode)
            sentences << QCoreApplication::translate("BrightnessControl",
                                                     "Vantile cannot find %1, the DDC/CI bus of the monitor on %2, because "
                                                     "the i2c-dev kernel module is not loaded; load it with \"sudo "
                                                     "modprobe i2c-dev\".")
                             .arg(device, connector);
        else
            sentences << QCoreApplication::translate("BrightnessControl",
                                                     "Vantile may not open %1, the DDC/CI bus of the monitor on %2; to "
                                                     "allow it, install Vantile's udev rule 60-vantile-i2c.rules and run "
                                                     "\"sudo udevadm trigger\".")
                             .arg(device, connector);
    }
    if (sentences.isEmpty())
        return std::nullopt;
    return sentences.join(QLatin1Char(' '));
}

std::optional<double> BrightnessControl::writeHardware(BrightnessConnection& connection, DisplayID display,
                                                       AdjustmentTicket ticket, double value, bool apple)
{
    // The backend gets this check, so a superseded or cancelled ticket or a retired entry is
    // visible to it while it works.
    auto wanted = [&connection, ticket] { return connection.matches(ticket); };
    double confirmed = 0;
    const bool done = apple ? OVWriteAppleBacklight(display, value, wanted, confirmed)
                            : OVWriteMonitorVCP(display, ticket.feature, value, wanted, confirmed);
    if (!done)
        return std::nullopt;
    return confirmed;
}

async::Task<BrightnessSample> BrightnessControl::set(DisplayID display, double value)
{
    const async::WeakGuard guard = lifetime_.guard();
    const async::TaskHandle self = co_await async::currentTask();
    if (self.isCancelled())
        throw async::CancellationError();
    EntryPtr e = entryToWrite(display, value);
    const std::shared_ptr<BrightnessConnection> connection = e->connection;
    // The ticket is taken before any await, so a newer set() started during the route probe makes
    // this one stale.
    const AdjustmentTicket ticket = connection->supersedeWrites(feature::kBrightness);
    // A missing route, such as after reconcile has reset it, is probed first.
    if (!e->route) {
        // Probes and records the route; the sample itself is not wanted.
        (void)co_await read(display);
        if (!guard)
            throw async::CancellationError();
    }
    if (self.isCancelled() || !connection->matches(ticket) || !isCurrent(display, e))
        throw async::CancellationError();

    const BrightnessRoute route = e->route.value_or(BrightnessRoute::unavailable);
    if (route == BrightnessRoute::apple || route == BrightnessRoute::monitor) {
        const bool apple = route == BrightnessRoute::apple;
        // Cancelling the task marks its ticket stale, which the hardware call then sees through
        // matches.
        async::CancelRegistration onCancel = self.onCancel([connection, ticket] { connection->cancel(ticket); });
        auto work = [connection, display, ticket, value, apple] {
            return writeHardware(*connection, display, ticket, value, apple);
        };
        const std::optional<double> confirmed = co_await hardwareQueue_.run(work);
        if (!guard || !connection->matches(ticket) || !isCurrent(display, e))
            throw async::CancellationError();
        if (!confirmed)
            throw DisplayBrightnessError::hardwareReadback(apple ? brightness::kApple : QStringLiteral("DDC/CI"));
        co_return BrightnessSample{*confirmed, routeText(route)};
    }
    if (route == BrightnessRoute::software) {
        const std::optional<platform::Rect> frame = dimmableScreen(display);
        if (!frame) {
            e->clearShade();
            throw DisplayBrightnessError::noIndependentScreen();
        }
        // Exactly 1.0 removes the overlay instead of drawing a transparent one.
        if (value == 1.0) {
            e->clearShade();
            co_return BrightnessSample{1.0, brightness::kSoftware};
        }
        // Overlay opacity is 1 − level, with level held at kDimFloor or above; a value of 0.6
        // gives opacity 0.4 when the floor is lower than 0.6.
        const double level = std::max(value, brightness::kDimFloor);
        if (!e->shade)
            e->shade = overlays_->create(*frame);
        e->shade->setFrame(*frame, false);
        e->shade->setOpacity(1.0 - level);
        e->shade->orderFront();
        e->shadeLevel = level;
        co_return BrightnessSample{level, brightness::kSoftware};
    }
    throw DisplayBrightnessError::noIndependentScreen();
}

void BrightnessControl::reconcile(const std::set<DisplayID>& active)
{
    activeIDs_ = active;
    std::vector<DisplayID> ended;
    for (auto& [id, e] : entries_) {
        const std::optional<DisplayConnectionID> identity = DisplayConnectionID::of(id);
        // An entry is kept only if its display is active, its connection is still live and the
        // same physical connection still stands behind the ID.
        const bool keep = active.contains(id) && e->connection->live() && identity && *identity == e->connection->identity();
        if (!keep) {
            e->retire();
            ended.push_back(id);
            continue;
        }
        if (!e->shade)
            continue;
        if (const std::optional<platform::Rect> frame = dimmableScreen(id)) {
            // Surviving shades follow their screen's current frame.
            e->shade->setFrame(*frame, true);
        } else {
            // Probed again at the next read.
            e->clearShade();
            e->route.reset();
        }
    }
    // Erasing happens after the loop, so the map is not changed while it is being iterated.
    for (DisplayID id : ended)
        entries_.erase(id);
}

void BrightnessControl::shutdown()
{
    // From here on entry() finds no identity, so read reports unavailable and set throws
    // disconnected.
    stopped_ = true;
    for (auto& [id, e] : entries_)
        e->retire();
    entries_.clear();
}

} // namespace vantile
