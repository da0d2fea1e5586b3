/*
 * Switches displays off and on through a private configure function that is looked up once at
 * construction, and keeps a record for each display it switched off. disconnect lists the displays
 * again, rechecks canDisconnect against that listing, switches the display off and records it with
 * the present time. reconnect switches a recorded display back on unless it is already active.
 * reconcile drops records whose display came back or whose identifier another display took.
 * setEnabled runs one configuration: begin, configure, then complete for the application only.
 */
#include "display/screen_connections.h"

#include "async/scheduler.h"
#include "display/display_failure.h"
#include "display/display_state.h"
#include "platform/display_enabling.h"

#include <algorithm>
#include <chrono>

namespace vantile {
namespace {

// A display listed active again this long after it was switched off came back by other means.
constexpr std::chrono::seconds kReconnectGrace{2};

// Null when the library or function name is not found; the constructor stores this, and a null
// makes canDisconnect answer false and setEnabled throw.
platform::DisplayEnabling* lookUpConfigure()
{
    platform::Platform& platform = platform::current();
    platform::PrivateNames& names = platform.privateNames();
    if (names.openLibrary(platform::DisplayEnabling::kLibrary) && names.lookup(platform::DisplayEnabling::kFunctionName))
        return &platform.displayEnabling();
    return nullptr;
}

// The scheduler's wall clock in milliseconds since the epoch; records and reconcile's "now" both
// come from here, so their difference is on one clock.
QDateTime presentTime()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(async::scheduler().wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(ms.count());
}

[[noreturn]] void notAllowed()
{
    throw ConnectionFailure(
        QStringLiteral("Keep another physical display active and extend this display before disconnecting it."));
}

// Returns a pointer into the vector, valid only while that vector lives; only the first display
// with the identifier is found.
const OvraDisplay* firstWithID(const std::vector<OvraDisplay>& displays, DisplayID id)
{
    auto it = std::find_if(displays.begin(), displays.end(), [id](const OvraDisplay& d) { return d.id == id; });
    return it == displays.end() ? nullptr : &*it;
}

} // namespace

ScreenConnections::ScreenConnections()
    : configure_(lookUpConfigure())
{
}

bool ScreenConnections::canDisconnect(const OvraDisplay& display, const std::vector<OvraDisplay>& screens,
                                      const std::set<DisplayID>& virtualIDs,
                                      const std::set<DisplayID>& confirmedPhysical) const
{
    // A mirror (non-null mirrorSource) or a virtual screen never qualifies.
    if (!configure_ || display.mirrorSource || virtualIDs.contains(display.id))
        return false;
    // A display that is any listed display's mirror source is refused too.
    for (const OvraDisplay& other : screens)
        if (other.mirrorSource == display.id)
            return false;
    platform::DisplayServices& ds = platform::current().displays();
    // At least one other display must be independent, not virtual, built in or confirmed physical,
    // and active now. For example, an external monitor beside only a virtual screen is refused.
    for (const OvraDisplay& other : screens)
        if (other.id != display.id && !other.mirrorSource && !virtualIDs.contains(other.id)
            && (other.builtIn || confirmedPhysical.contains(other.id)) && ds.isActive(other.id))
            return true;
    return false;
}

void ScreenConnections::disconnect(const OvraDisplay& display, const std::vector<OvraDisplay>&,
                                   const std::set<DisplayID>& virtualIDs, const std::set<DisplayID>& confirmedPhysical)
{
    const std::vector<OvraDisplay> listed = DisplaySystem::list();
    auto found = std::find_if(listed.begin(), listed.end(),
                              [&](const OvraDisplay& d) { return d.id == display.id && d.key == display.key; });
    // Matching both identifier and key rejects a display whose identifier now belongs to other
    // hardware; the rules run on the fresh listing, not on the caller's.
    if (found == listed.end() || !canDisconnect(*found, listed, virtualIDs, confirmedPhysical))
        notAllowed();
    // A key already recorded returns without switching anything, so no duplicate record is made.
    if (std::any_of(disconnected_.begin(), disconnected_.end(),
                    [&](const RestorableScreen& r) { return r.key == found->key; }))
        return;
    // setEnabled throws before push_back, so a failed switch leaves no record.
    setEnabled(false, found->id);
    disconnected_.push_back({found->id, found->key, found->name, found->builtIn, presentTime()});
}

void ScreenConnections::reconnect(const RestorableScreen& record)
{
    // Only records this object holds are acted on; any other record is ignored without error.
    if (std::none_of(disconnected_.begin(), disconnected_.end(),
                     [&](const RestorableScreen& r) { return r.id == record.id && r.key == record.key; }))
        return;
    const std::vector<OvraDisplay> listed = DisplaySystem::list();
    // No listed display with the identifier means it is still off and gets switched on below; a
    // different key there throws and keeps the record.
    if (const OvraDisplay* holder = firstWithID(listed, record.id)) {
        if (holder->key != record.key)
            throw ConnectionFailure(QStringLiteral(
                "Another display now uses this connection. Reconnect the original cable to redetect it."));
        // Already active: the record is dropped without a configuration change.
        if (platform::current().displays().isActive(record.id)) {
            forget(record.key);
            return;
        }
    }
    // If this throws, forget is skipped and the record stays.
    setEnabled(true, record.id);
    forget(record.key);
}

void ScreenConnections::reconcile(const std::vector<OvraDisplay>& displays)
{
    const QDateTime now = presentTime();
    platform::DisplayServices& ds = platform::current().displays();
    // An unlisted display keeps its record; a different key drops it. The same key drops it only
    // when the display is active more than two seconds after recording. Recorded at 10:00:00.000
    // and active at 10:00:01.500, it stays; at 10:00:02.500 it goes.
    std::erase_if(disconnected_, [&](const RestorableScreen& r) {
        const OvraDisplay* listed = firstWithID(displays, r.id);
        if (!listed)
            return false;
        if (listed->key != r.key)
            return true;
        return r.time.msecsTo(now) > std::chrono::milliseconds(kReconnectGrace).count() && ds.isActive(r.id);
    });
}

void ScreenConnections::setEnabled(bool enabled, DisplayID id)
{
    if (!configure_)
        throw ConnectionFailure(QStringLiteral("%1 does not expose display connection control.").arg(desktopSubject()));
    platform::DisplayConfigurator& configurator = platform::current().configurator();
    platform::ConfigRef config;
    // A non-success code and a null configuration both count as failure.
    if (configurator.begin(&config) != platform::kSuccess || !config)
        throw ConnectionFailure(QStringLiteral("%1 could not start a display configuration.").arg(desktopSubject()));
    // A nonzero code is failure; the open configuration is cancelled before throwing.
    if (std::int32_t code = configure_->configureEnabled(config, id, enabled ? 1 : 0)) {
        configurator.cancel(config);
        throw ConnectionFailure(QStringLiteral("%1 declined the connection change (%2).").arg(desktopSubject(), failureReason(code)));
    }
    // A nonzero code from complete throws with that code's reason; nothing is cancelled
    // afterwards.
    if (std::int32_t code = configurator.complete(config, platform::configscope::kApplicationOnly))
        throw ConnectionFailure(QStringLiteral("The connection change failed (%1).").arg(failureReason(code)));
}

void ScreenConnections::forget(const QString& key)
{
    // Removes every record with that key.
    std::erase_if(disconnected_, [&](const RestorableScreen& r) { return r.key == key; });
}

} // namespace vantile
