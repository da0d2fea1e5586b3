/*
 * Implements the state object that the views go through. The constructor builds the services and
 * loads the favourite modes from JSON stored under kFavoritesKey. start() installs display, wake
 * and stream observers and records a remover for each in changes_, reconnects saved virtual
 * screens, then reloads. reload() lists the displays, drops the per-display values of displays
 * that are gone or listed under a new key, reconciles the services with the list and starts new
 * reads. stop() removes the observers, cancels work and restores the displays; most other calls
 * are forwarded to the topic helpers.
 */
#include "state/ovra_state.h"

#include "display/display_state.h"
#include "platform/display_services.h"
#include "platform/shell_services.h"
#include "state/defaults_profile_store.h"
#include "state/display_requests.h"
#include "state/image_actions.h"
#include "state/previewed_changes.h"
#include "state/state_actions.h"
#include "state/state_services.h"
#include "state/virtual_screen_actions.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vantile {
namespace {

// Data that is not an array of favourite records gives no favourites; it stays stored until
// the next favourite change overwrites it.
FavoriteModes decodeFavorites(const std::optional<QByteArray>& data)
{
    // No stored data at all gives an empty list.
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    // Unparsable JSON, or JSON whose top level is not an array, gives no favourites.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    FavoriteModes favorites;
    for (const QJsonValue& value : document.array()) {
        // One bad element rejects the whole list: [{valid record}, 3] gives no favourites, not
        // one.
        if (!value.isObject())
            return {};
        try {
            // A malformed record is signalled by std::invalid_argument and rejects the list; other
            // exception types are not caught here and leave the constructor.
            favorites.push_back(FavoriteMode::decode(value.toObject()));
        } catch (const std::invalid_argument&) {
            return {};
        }
    }
    return favorites;
}

} // namespace

// The dimming service is passed only when a shell is given, and the profile store writes to the
// same defaults as the state and its options.
OvraState::OvraState(UserDefaults& defaults, platform::ShellServices* shell, QObject* parent)
    : QObject(parent)
    , services_(std::make_unique<StateServices>(shell ? &shell->dimming() : nullptr,
                                                std::make_unique<DefaultsProfileStore>(defaults)))
    , shell_(shell)
    , defaults_(defaults)
    , options_(defaults)
    , requests_(std::make_unique<DisplayRequests>(*this))
    , previewed_(std::make_unique<PreviewedChanges>(*this))
    , actions_(std::make_unique<StateActions>(*this))
    , image_(std::make_unique<ImageActions>(*this))
    , virtual_(std::make_unique<VirtualScreenActions>(*this))
{
    // No one can be connected yet, so the signals emitted here reach nobody; only the stored list
    // matters.
    setFavorites(decodeFavorites(defaults_.dataForKey(QString::fromLatin1(kFavoritesKey))));
    // Any failed write to these defaults, including writes made by the options, becomes a notice
    // naming the settings file; with this as the context, the connection ends when the state is
    // destroyed.
    connect(&defaults_, &UserDefaults::writeFailed, this, [this] {
        report(tr("Vantile could not write its settings to %1, so the change was not saved.")
                   .arg(defaults_.store().fileName()));
    });
}

OvraState::~OvraState()
{
    // Without stop() (a test, or a state dropped early) nothing may call back into this object.
    removeObservers();
    // Cancelled so that a queued reload does not run; the task's guard would also stop it once the
    // lifetime ends.
    refreshTask_.cancel();
    previewed_->cancelCountdown();
}

// ---- published properties ----

void OvraState::setDisplays(DisplayList value)
{
    // publish() moves the value in, then emits the property's own signal and changed().
    publish(displays_, std::move(value), &OvraState::displaysChanged);
}

void OvraState::setSamples(BrightnessSamples value)
{
    publish(samples_, std::move(value), &OvraState::samplesChanged);
}

void OvraState::setExtras(MonitorExtras value)
{
    publish(extras_, std::move(value), &OvraState::extrasChanged);
}

void OvraState::setInputs(InputSources value)
{
    publish(inputs_, std::move(value), &OvraState::inputsChanged);
}

void OvraState::setImageValues(ImageValues value)
{
    publish(imageValues_, std::move(value), &OvraState::imageValuesChanged);
}

void OvraState::setHdrStates(HdrStates value)
{
    publish(hdrStates_, std::move(value), &OvraState::hdrStatesChanged);
}

void OvraState::setRotations(RotationAngles value)
{
    publish(rotations_, std::move(value), &OvraState::rotationsChanged);
}

void OvraState::setReadingInputs(DisplayIDs value)
{
    publish(readingInputs_, std::move(value), &OvraState::readingInputsChanged);
}

void OvraState::setFavorites(FavoriteModes value)
{
    publish(favorites_, std::move(value), &OvraState::favoritesChanged);
}

void OvraState::setDisconnected(RestorableScreens value)
{
    publish(disconnected_, std::move(value), &OvraState::disconnectedChanged);
}

void OvraState::setCountdown(std::optional<int> value)
{
    publish(countdown_, std::move(value), &OvraState::countdownChanged);
}

void OvraState::setNotice(std::optional<QString> value)
{
    publish(notice_, std::move(value), &OvraState::noticeChanged);
}

void OvraState::setSettingsTarget(std::optional<QString> value)
{
    publish(settingsTarget_, std::move(value), &OvraState::settingsTargetChanged);
}

void OvraState::setExpanded(DisplayKeys value)
{
    publish(expanded_, std::move(value), &OvraState::expandedChanged);
}

void OvraState::setToolsExpanded(bool value)
{
    publish(toolsExpanded_, std::move(value), &OvraState::toolsExpandedChanged);
}

// ---- failures ----

void OvraState::report(const QString& text)
{
    // The notice is published first, so it is set even when no showMessage callback is installed.
    setNotice(text);
    if (showMessage)
        showMessage(text);
}

void OvraState::reportError(const std::exception& error)
{
    // The exception text is read as UTF-8.
    report(QString::fromUtf8(error.what()));
}

// ---- life cycle ----

void OvraState::start()
{
    // Each callback holds a lifetime guard, so a stream event arriving after the state is gone
    // does nothing.
    services_->streams.onChange = [this, guard = lifetime_.guard()] {
        if (guard)
            emit changed();
    };
    services_->streams.onError = [this, guard = lifetime_.guard()](const QString& text) {
        if (guard)
            report(text);
    };

    // Saved virtual screens marked for reconnection; each failure is told and the rest still
    // connect.
    const std::vector<VirtualProfile> profiles = services_->virtualScreens.profiles();
    // Only profiles flagged reconnectOnLaunch are connected; a throwing connect is reported and
    // the loop goes on to the next profile.
    for (const VirtualProfile& profile : profiles) {
        if (!profile.reconnectOnLaunch)
            continue;
        try {
            services_->virtualScreens.connect(profile);
        } catch (const std::exception& error) {
            reportError(error);
        }
    }

    platform::Platform& platform = platform::current();

    platform::DisplayConfigurator& configurator = platform.configurator();
    auto onReconfiguration = [this, guard = lifetime_.guard()](DisplayID, std::uint32_t) {
        if (guard)
            refreshSoon();
    };
    std::uint64_t reconfigurationToken = 0;
    // A remover is recorded only when registration succeeded, so a failed registration leaves
    // nothing to remove and gives no reconfiguration notices.
    if (configurator.addReconfigurationCallback(onReconfiguration, &reconfigurationToken) == platform::kSuccess)
        changes_.push_back([&configurator, reconfigurationToken] {
            configurator.removeReconfigurationCallback(reconfigurationToken);
        });
    // Reset by its own remover, so screenParametersChanged() is heeded only until
    // removeObservers() runs in stop() or the destructor.
    watchingScreens_ = true;
    changes_.push_back([this] { watchingScreens_ = false; });

    platform::SystemEvents& events = platform.systemEvents();
    auto onWake = [this, guard = lifetime_.guard()] {
        if (guard)
            refreshSoon();
    };
    // Waking from sleep schedules a refresh in the same way as a reconfiguration does.
    const std::uint64_t wakeToken = events.addWakeObserver(onWake);
    changes_.push_back([&events, wakeToken] { events.removeWakeObserver(wakeToken); });

    // The first listing comes after every observer is installed.
    reload();
}

void OvraState::screenParametersChanged()
{
    if (watchingScreens_)
        refreshSoon();
}

void OvraState::refreshSoon()
{
    // Notices arrive outside any task; the refresh is queued from one, as every other caller does.
    auto body = [this, guard = lifetime_.guard()]() -> async::Task<> {
        if (guard)
            queueRefresh();
        co_return;
    };
    async::spawn(std::move(body));
}

void OvraState::removeObservers()
{
    // changes_ is emptied before the removers run, so stop() followed by the destructor runs each
    // remover only once.
    std::vector<std::function<void()>> removers = std::exchange(changes_, {});
    for (const auto& remove : removers)
        remove();
}

void OvraState::stop()
{
    // Set first, so every later reload() returns at once.
    shuttingDown_ = true;
    removeObservers();
    previewed_->cancelCountdown();
    refreshTask_.cancel();
    // Pending requests are cancelled before the services are torn down beneath them.
    requests_->cancelAll();

    StateServices& services = *services_;
    // Errors while shutting down are dropped; every later step still runs.
    if (previewBusy()) {
        try {
            services.preview.revert();
        } catch (const std::exception&) {
        }
    }
    // The loop runs over a copy taken before any reconnect; a failed reconnect is skipped and the
    // rest are still tried.
    const RestorableScreens disconnected = services.connections.disconnected();
    for (const RestorableScreen& screen : disconnected) {
        try {
            services.connections.reconnect(screen);
        } catch (const std::exception&) {
        }
    }
    services.streams.stopAll();
    // The transfer tables in place before the application's adjustments return.
    services.images.shutdown();
    services.brightnessControl.shutdown();
    services.virtualScreens.releaseAll();
}

// ---- the model ----

void OvraState::reload()
{
    // After stop() the list is never fetched again.
    if (shuttingDown_)
        return;
    DisplayList listed;
    try {
        // When listing throws, the failure is reported and the old list and its values stay
        // published.
        listed = DisplaySystem::list();
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }

    // Old and new keys are compared by identifier. For example, display 5 was "A" and is now "B",
    // so it is discarded; display 7 is no longer listed, so it is discarded; a new display 9 has
    // nothing to discard.
    std::map<DisplayID, QString> oldKeys;
    for (const OvraDisplay& d : displays_)
        oldKeys.emplace(d.id, d.key);
    std::map<DisplayID, QString> newKeys;
    for (const OvraDisplay& d : listed)
        newKeys.emplace(d.id, d.key);
    for (const auto& [id, key] : oldKeys) {
        auto it = newKeys.find(id);
        if (it == newKeys.end() || it->second != key)
            discardDisplay(id);
    }

    // The old values are cleared before the new list is published.
    setDisplays(listed);

    std::set<DisplayID> listedIDs;
    for (const OvraDisplay& d : displays_)
        listedIDs.insert(d.id);
    // Brightness and streams reconcile against identifiers alone, while images and connections
    // receive the full display records.
    services_->brightnessControl.reconcile(listedIDs);
    services_->images.reconcile(displays_);
    services_->streams.reconcile(listedIDs);
    services_->connections.reconcile(displays_);
    // The disconnected list is read back after the connections have reconciled.
    setDisconnected(services_->connections.disconnected());

    // Every display without a brightness task in flight is read again, sample or not.
    for (const OvraDisplay& d : DisplayList(displays_))
        if (!requests_->readingBrightness(d.id))
            readBrightness(d);
    // The reads iterate a copy of the list, so the loops are unaffected if a read republishes
    // displays_; advanced values are read only for expanded displays.
    for (const OvraDisplay& d : DisplayList(displays_))
        if (expanded_.contains(d.key))
            readAdvanced(d);
}

void OvraState::discardDisplay(DisplayID id)
{
    // Each of the seven containers is copied, erased and republished, and each emits its signals
    // even when the identifier was absent, because erasing a missing key changes nothing.
    requests_->discard(id);
    BrightnessSamples samples = samples_;
    samples.erase(id);
    setSamples(std::move(samples));

    MonitorExtras extras = extras_;
    extras.erase(id);
    setExtras(std::move(extras));
    InputSources inputs = inputs_;
    inputs.erase(id);
    setInputs(std::move(inputs));
    DisplayIDs reading = readingInputs_;
    reading.erase(id);
    setReadingInputs(std::move(reading));
    ImageValues images = imageValues_;
    images.erase(id);
    setImageValues(std::move(images));
    HdrStates hdr = hdrStates_;
    hdr.erase(id);
    setHdrStates(std::move(hdr));
    RotationAngles rotations = rotations_;
    rotations.erase(id);
    setRotations(std::move(rotations));
}

void OvraState::queueRefresh()
{
    // This debounces bursts: with three calls 100 ms apart, the first two tasks are cancelled and
    // only the last reloads, 220 ms after it.
    refreshTask_.cancel();
    auto body = [this, guard = lifetime_.guard()]() -> async::Task<> {
        // The task takes its own handle so that it can check for cancellation after the sleep.
        const async::TaskHandle self = co_await async::currentTask();
        co_await async::sleep(kRefreshDelay);
        if (!guard || self.isCancelled())
            co_return;
        reload();
    };
    refreshTask_ = async::spawn(std::move(body));
}

std::optional<OvraDisplay> OvraState::current(const OvraDisplay& display) const
{
    // Both the identifier and the key must match, so a display now listed under another key gives
    // no result.
    for (const OvraDisplay& d : displays_)
        if (d.id == display.id && d.key == display.key)
            return d;
    return std::nullopt;
}

// ---- rows ----

DisplayRow OvraState::row(DisplayID id) const
{
    // Each field keeps its default when its map has no entry for the identifier.
    DisplayRow row;
    const auto listed = std::find_if(displays_.begin(), displays_.end(), [id](const OvraDisplay& d) { return d.id == id; });
    // For an unlisted identifier, only the id field of the display is filled.
    if (listed != displays_.end())
        row.display = *listed;
    else
        row.display.id = id;
    if (auto it = samples_.find(id); it != samples_.end())
        row.sample = it->second;
    if (auto it = extras_.find(id); it != extras_.end())
        row.extras = it->second;
    if (auto it = imageValues_.find(id); it != imageValues_.end())
        row.image = it->second;
    if (auto it = hdrStates_.find(id); it != hdrStates_.end())
        row.hdr = it->second;
    if (auto it = rotations_.find(id); it != rotations_.end())
        row.rotations = it->second;
    if (auto it = inputs_.find(id); it != inputs_.end())
        row.inputs = it->second;
    row.readingInputs = readingInputs_.contains(id);
    // Favourites and expansion are keyed by display key, so an unlisted display has neither.
    if (listed != displays_.end()) {
        for (const FavoriteMode& favorite : favorites_)
            if (favorite.screen == listed->key)
                row.favorites.push_back(favorite);
        row.expanded = expanded_.contains(listed->key);
    }
    row.isVirtual = isVirtual(id);
    row.streaming = services_->streams.activeSources().contains(id);
    // A live virtual screen always counts as disconnectable; a physical display counts only when
    // it is listed and canDisconnect() agrees.
    row.disconnectable = row.isVirtual || (listed != displays_.end() && canDisconnect(*listed));
    return row;
}

// ---- forwarded to the topics' helpers ----

std::optional<OvraDisplay> OvraState::focusDisplay() const { return requests_->focusDisplay(); }
// These calls forward unchanged to the helper that owns each topic.
void OvraState::readBrightness(const OvraDisplay& display) { requests_->readBrightness(display); }
void OvraState::setBrightness(const OvraDisplay& display, double value, bool final)
{
    requests_->setBrightness(display, value, final);
}
void OvraState::readAdvanced(const OvraDisplay& display) { requests_->readAdvanced(display); }
void OvraState::toggleExpanded(const OvraDisplay& display) { requests_->toggleExpanded(display); }
void OvraState::readExtras(const OvraDisplay& display) { requests_->readExtras(display); }
void OvraState::setExtra(const OvraDisplay& display, MonitorAdjustment adjustment, double value)
{
    requests_->setExtra(display, adjustment, value);
}
void OvraState::readInputs(const OvraDisplay& display) { requests_->readInputs(display); }
void OvraState::setInput(std::uint16_t value, const OvraDisplay& display) { requests_->setInput(value, display); }

bool OvraState::previewBusy() const { return previewed_->previewOpen(); }
void OvraState::previewChange(const std::function<void()>& change) { previewed_->previewChange(change); }
void OvraState::changeMode(const OvraDisplay& display, const OvraMode& mode) { previewed_->changeMode(display, mode); }
void OvraState::mirror(const OvraDisplay& display, const std::optional<OvraDisplay>& source)
{
    previewed_->mirror(display, source);
}
void OvraState::moveDisplay(const OvraDisplay& display, const OvraDisplay& other, OvraEdge edge)
{
    previewed_->moveDisplay(display, other, edge);
}
void OvraState::rotate(const OvraDisplay& display, int degrees) { previewed_->rotate(display, degrees); }
void OvraState::makeMain(const OvraDisplay& display) { previewed_->makeMain(display); }
void OvraState::finishPreview(bool keep) { previewed_->finishPreview(keep); }

void OvraState::setColors(const OvraColorValues& values, const OvraDisplay& display) { image_->setColors(values, display); }
void OvraState::toggleHDR(const OvraDisplay& display) { image_->toggleHDR(display); }

void OvraState::toggleFavorite(const OvraDisplay& display, const OvraMode& mode) { actions_->toggleFavorite(display, mode); }
bool OvraState::isFavorite(const OvraDisplay& display, const OvraMode& mode) const
{
    return actions_->isFavorite(display, mode);
}
DisplayIDs OvraState::confirmedPhysicalIDs() const { return actions_->confirmedPhysicalIDs(); }
void OvraState::disconnect(const OvraDisplay& display) { actions_->disconnect(display); }
void OvraState::reconnect(const RestorableScreen& screen) { actions_->reconnect(screen); }
bool OvraState::canDisconnect(const OvraDisplay& display) const { return actions_->canDisconnect(display); }
void OvraState::startStream(const OvraDisplay& source, const std::optional<OvraDisplay>& destination)
{
    actions_->startStream(source, destination);
}
void OvraState::stopStreams(const OvraDisplay& source) { actions_->stopStreams(source); }
void OvraState::stopAllStreams() { actions_->stopAllStreams(); }
// Stream and virtual-screen queries ask the services directly instead of going through a helper.
bool OvraState::isStreaming() const { return services_->streams.isStreaming(); }
std::set<DisplayID> OvraState::streamingSources() const { return services_->streams.activeSources(); }
void OvraState::setStreamWindows(StreamSurfaceFactory* surfaces, platform::PointerLocation* pointer)
{
    services_->streams.setWindowSystem(surfaces, pointer);
}

void OvraState::removeVirtual(const OvraDisplay& display) { virtual_->removeVirtual(display); }
bool OvraState::isVirtual(DisplayID id) const { return services_->virtualScreens.displayIDs().contains(id); }
std::vector<VirtualProfile> OvraState::virtualProfiles() const { return services_->virtualScreens.profiles(); }
std::optional<QString> OvraState::virtualScreensMissing() const { return services_->virtualScreens.missing(); }
std::optional<DisplayID> OvraState::connectedVirtualID(const VirtualProfile& profile) const
{
    return services_->virtualScreens.connectedID(profile);
}
void OvraState::toggleVirtualConnection(const VirtualProfile& profile) { virtual_->toggleConnection(profile); }
void OvraState::forgetVirtual(const VirtualProfile& profile) { virtual_->forget(profile); }
void OvraState::setVirtualReconnect(const VirtualProfile& profile, bool reconnect)
{
    services_->virtualScreens.setReconnect(reconnect, profile);
    // A profile that is no longer saved changes nothing, but the views still redraw with what is
    // stored.
    emit changed();
}
void OvraState::createVirtualScreen(std::int64_t width, std::int64_t height, bool hiDPI, const QString& name,
                                    bool reconnectOnLaunch, const QString& mirrorKey)
{
    // Argument checks and their thrown sentences are left to the virtual-screen helper.
    virtual_->create(width, height, hiDPI, name, reconnectOnLaunch, mirrorKey);
}

} // namespace vantile
