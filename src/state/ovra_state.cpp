#include "state/ovra_state.h"

#include "display/display_state.h"
#include "platform/display_services.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>
#include <utility>

namespace vantile {
namespace {

// Data that is not an array of favourite records gives no favourites; it stays stored until
// the next favourite change overwrites it.
FavoriteModes decodeFavorites(const std::optional<QByteArray>& data)
{
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    FavoriteModes favorites;
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return {};
        try {
            favorites.push_back(FavoriteMode::decode(value.toObject()));
        } catch (const std::invalid_argument&) {
            return {};
        }
    }
    return favorites;
}

// The saved virtual screens live in the same user defaults as everything else.
class DefaultsProfileStore final : public ProfileStore {
public:
    explicit DefaultsProfileStore(UserDefaults& defaults) : defaults_(defaults) { }
    std::optional<QByteArray> dataForKey(const QString& key) const override { return defaults_.dataForKey(key); }
    void setData(const QByteArray& data, const QString& key) override { defaults_.setData(data, key); }

private:
    UserDefaults& defaults_;
};

} // namespace

OvraState::OvraState(UserDefaults& defaults, platform::ShellServices* shell, QObject* parent)
    : QObject(parent)
    , brightnessControl_(shell ? &shell->dimming() : nullptr)
    , shell_(shell)
    , defaults_(defaults)
    , virtualScreens_(std::make_unique<DefaultsProfileStore>(defaults))
    , options_(defaults)
{
    setFavorites(decodeFavorites(defaults_.dataForKey(QString::fromLatin1(kFavoritesKey))));
}

OvraState::~OvraState()
{
    // Without stop() (a test, or a state dropped early) nothing may call back into this object.
    removeObservers();
    refreshTask_.cancel();
    timerTask_.cancel();
}

// ---- published properties ----

void OvraState::setDisplays(DisplayList value)
{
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
    setNotice(text);
    if (showMessage)
        showMessage(text);
}

void OvraState::reportError(const std::exception& error)
{
    report(QString::fromUtf8(error.what()));
}

// ---- life cycle ----

void OvraState::start()
{
    streams_.onChange = [this, guard = lifetime_.guard()] {
        if (guard)
            emit changed();
    };
    streams_.onError = [this, guard = lifetime_.guard()](const QString& text) {
        if (guard)
            report(text);
    };

    // Saved virtual screens marked for reconnection; each failure is told and the rest still
    // connect.
    const std::vector<VirtualProfile> profiles = virtualScreens_.profiles();
    for (const VirtualProfile& profile : profiles) {
        if (!profile.reconnectOnLaunch)
            continue;
        try {
            virtualScreens_.connect(profile);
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
    if (configurator.addReconfigurationCallback(onReconfiguration, &reconfigurationToken) == platform::kSuccess)
        changes_.push_back([&configurator, reconfigurationToken] {
            configurator.removeReconfigurationCallback(reconfigurationToken);
        });
    watchingScreens_ = true;
    changes_.push_back([this] { watchingScreens_ = false; });

    platform::SystemEvents& events = platform.systemEvents();
    auto onWake = [this, guard = lifetime_.guard()] {
        if (guard)
            refreshSoon();
    };
    const std::uint64_t wakeToken = events.addWakeObserver(onWake);
    changes_.push_back([&events, wakeToken] { events.removeWakeObserver(wakeToken); });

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
    std::vector<std::function<void()>> removers = std::exchange(changes_, {});
    for (const auto& remove : removers)
        remove();
}

void OvraState::stop()
{
    shuttingDown_ = true;
    removeObservers();
    timerTask_.cancel();
    refreshTask_.cancel();
    for (const auto& entry : sampleTasks_)
        entry.second.cancel();
    for (const auto& entry : adjustmentTasks_)
        entry.second.cancel();

    // Errors while shutting down are dropped; every later step still runs.
    if (previewOpen()) {
        try {
            preview_.revert();
        } catch (const std::exception&) {
        }
    }
    const RestorableScreens disconnected = connections_.disconnected();
    for (const RestorableScreen& screen : disconnected) {
        try {
            connections_.reconnect(screen);
        } catch (const std::exception&) {
        }
    }
    streams_.stopAll();
    // The transfer tables in place before the application's adjustments return.
    images_.shutdown();
    brightnessControl_.shutdown();
    virtualScreens_.releaseAll();
}

// ---- the model ----

void OvraState::reload()
{
    if (shuttingDown_)
        return;
    DisplayList listed;
    try {
        listed = DisplaySystem::list();
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }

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

    setDisplays(listed);

    std::set<DisplayID> listedIDs;
    for (const OvraDisplay& d : displays_)
        listedIDs.insert(d.id);
    brightnessControl_.reconcile(listedIDs);
    images_.reconcile(displays_);
    streams_.reconcile(listedIDs);
    connections_.reconcile(displays_);
    setDisconnected(connections_.disconnected());

    // Every display without a brightness task in flight is read again, sample or not.
    for (const OvraDisplay& d : DisplayList(displays_))
        if (!sampleTasks_.contains(d.id))
            readBrightness(d);
    for (const OvraDisplay& d : DisplayList(displays_))
        if (expanded_.contains(d.key))
            readAdvanced(d);
}

void OvraState::discardDisplay(DisplayID id)
{
    if (auto it = sampleTasks_.find(id); it != sampleTasks_.end()) {
        async::TaskHandle task = it->second;
        sampleTasks_.erase(it);
        task.cancel();
    }
    BrightnessSamples samples = samples_;
    samples.erase(id);
    setSamples(std::move(samples));
    ++samplesVersion_[id];
    if (auto it = adjustmentTasks_.find(id); it != adjustmentTasks_.end()) {
        async::TaskHandle task = it->second;
        adjustmentTasks_.erase(it);
        task.cancel();
    }
    adjustmentWrites_.erase(id);
    ++adjustmentEpoch_[id];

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
    refreshTask_.cancel();
    auto body = [this, guard = lifetime_.guard()]() -> async::Task<> {
        const async::TaskHandle self = co_await async::currentTask();
        co_await async::sleep(kRefreshDelay);
        if (!guard || self.isCancelled())
            co_return;
        reload();
    };
    refreshTask_ = async::spawn(std::move(body));
}

void OvraState::startStream(const OvraDisplay& source, const std::optional<OvraDisplay>& destination)
{
    if (!current(source))
        return;
    const DisplayID sourceID = source.id;
    const std::optional<DisplayID> destinationID = destination ? std::optional<DisplayID>(destination->id) : std::nullopt;
    // Not kept: the task lives until the stream has started or failed. Every failure is
    // reported, the cancellation error too.
    auto body = [this, guard = lifetime_.guard(), sourceID, destinationID]() -> async::Task<> {
        std::optional<QString> failure;
        try {
            co_await streams_.open(sourceID, destinationID);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        if (failure && guard)
            report(*failure);
    };
    async::spawn(std::move(body));
}

std::optional<OvraDisplay> OvraState::current(const OvraDisplay& display) const
{
    for (const OvraDisplay& d : displays_)
        if (d.id == display.id && d.key == display.key)
            return d;
    return std::nullopt;
}

} // namespace vantile
