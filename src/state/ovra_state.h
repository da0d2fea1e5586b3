#pragma once

#include "async/task.h"
#include "async/weak_guard.h"
#include "display/display_facts.h"
#include "display/model.h"
#include "display/model_picture.h"
#include "display/model_virtual.h"
#include "state/display_row.h"
#include "state/ovra_options.h"
#include "state/user_defaults.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vantile {

namespace platform {
class PointerLocation;
class ShellServices;
} // namespace platform

class DisplayRequests;
class ImageActions;
class PreviewedChanges;
class StateActions;
class StreamSurfaceFactory;
class VirtualScreenActions;
struct StateServices;

using DisplayList = std::vector<OvraDisplay>;
using BrightnessSamples = std::map<DisplayID, BrightnessSample>;
using MonitorExtras = std::map<DisplayID, std::map<MonitorAdjustment, double>>;
using ImageValues = std::map<DisplayID, OvraColorValues>;
using HdrStates = std::map<DisplayID, bool>;
using RotationAngles = std::map<DisplayID, std::vector<int>>;
using InputSources = std::map<DisplayID, MonitorInputs>;
using DisplayIDs = std::set<DisplayID>;
using DisplayKeys = std::set<QString>;
using FavoriteModes = std::vector<FavoriteMode>;
using RestorableScreens = std::vector<RestorableScreen>;

// The one object through which the views see and change the displays: it owns the display
// services, keeps the display list and every per-display value the views show, refreshes
// them when the configuration changes, and turns every failure into one notice. Every write
// of a published property emits its signal and changed(), also when the value stays the same.
// The views' only door: it hands out no service; its topics are worked by helpers of its own
// (requests, previewed changes, actions, image, virtual screens) that it owns and forwards to.
// Main thread only.
class OvraState : public QObject {
    Q_OBJECT
    Q_PROPERTY(vantile::DisplayList displays READ displays WRITE setDisplays NOTIFY displaysChanged)
    Q_PROPERTY(vantile::BrightnessSamples samples READ samples WRITE setSamples NOTIFY samplesChanged)
    Q_PROPERTY(vantile::MonitorExtras extras READ extras WRITE setExtras NOTIFY extrasChanged)
    Q_PROPERTY(vantile::ImageValues imageValues READ imageValues WRITE setImageValues NOTIFY imageValuesChanged)
    Q_PROPERTY(vantile::HdrStates hdrStates READ hdrStates WRITE setHdrStates NOTIFY hdrStatesChanged)
    Q_PROPERTY(vantile::RotationAngles rotations READ rotations WRITE setRotations NOTIFY rotationsChanged)
    Q_PROPERTY(vantile::InputSources inputs READ inputs WRITE setInputs NOTIFY inputsChanged)
    Q_PROPERTY(vantile::DisplayIDs readingInputs READ readingInputs WRITE setReadingInputs NOTIFY readingInputsChanged)
    Q_PROPERTY(vantile::FavoriteModes favorites READ favorites WRITE setFavorites NOTIFY favoritesChanged)
    Q_PROPERTY(vantile::RestorableScreens disconnected READ disconnected WRITE setDisconnected NOTIFY disconnectedChanged)
    Q_PROPERTY(std::optional<int> countdown READ countdown WRITE setCountdown NOTIFY countdownChanged)
    Q_PROPERTY(std::optional<QString> notice READ notice WRITE setNotice NOTIFY noticeChanged)
    Q_PROPERTY(std::optional<QString> settingsTarget READ settingsTarget WRITE setSettingsTarget NOTIFY settingsTargetChanged)
    Q_PROPERTY(vantile::DisplayKeys expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool toolsExpanded READ toolsExpanded WRITE setToolsExpanded NOTIFY toolsExpandedChanged)

public:
    static constexpr std::chrono::milliseconds kRefreshDelay{220};
    static constexpr int kPreviewSeconds = 15;
    static constexpr std::chrono::milliseconds kCountdownTick{250};
    static constexpr const char* kFavoritesKey = "favoriteModes";
    static constexpr std::chrono::milliseconds kBrightnessDebounce{70};

    // Builds the services and loads the favourite modes. The defaults, and the shell when given,
    // must outlive the state; without a shell no display is dimmed in software.
    explicit OvraState(UserDefaults& defaults, platform::ShellServices* shell = nullptr, QObject* parent = nullptr);
    ~OvraState() override;
    OvraState(const OvraState&) = delete;
    OvraState& operator=(const OvraState&) = delete;

    // Called once, after the callbacks are set: watches for display changes and wake, then
    // reloads.
    void start();
    // Called once, when the application ends: stops every task and restores the displays.
    void stop();
    // Lists the displays and brings every per-display value in line with the list.
    void reload();
    // Reloads once, kRefreshDelay after the last of a burst of calls.
    void queueRefresh();
    // The listed display with the argument's identifier and key, as it is listed now.
    std::optional<OvraDisplay> current(const OvraDisplay& display) const;

    // Runs a change that may open a preview; an opened preview starts the countdown. While a
    // preview is open, the change does not run and the confirmation comes forward instead.
    void previewChange(const std::function<void()>& change);
    void changeMode(const OvraDisplay& display, const OvraMode& mode);
    // No source ends mirroring.
    void mirror(const OvraDisplay& display, const std::optional<OvraDisplay>& source);
    // Places the display at one edge of another.
    void moveDisplay(const OvraDisplay& display, const OvraDisplay& other, OvraEdge edge);
    // Turns the display to 0, 90, 180 or 270 degrees through the rotation worker.
    void rotate(const OvraDisplay& display, int degrees);
    // Makes the display the main display.
    void makeMain(const OvraDisplay& display);
    // Keeps or reverts the open preview; a failed keep is followed by a revert.
    void finishPreview(bool keep);
    // Streams the display into the picture-in-picture window (no destination) or full screen
    // onto the destination; a failure is reported. Nothing happens for a display no longer
    // listed under its key.
    void startStream(const OvraDisplay& source, const std::optional<OvraDisplay>& destination);
    // Ends every stream from the display, or every stream.
    void stopStreams(const OvraDisplay& source);
    void stopAllStreams();
    bool isStreaming() const;
    // The displays streamed now.
    std::set<DisplayID> streamingSources() const;
    // The shell's stream windows and pointer; the state does not own them.
    void setStreamWindows(StreamSurfaceFactory* surfaces, platform::PointerLocation* pointer);

    // What the views show of one display; the defaults of each field for a display not listed.
    DisplayRow row(DisplayID id) const;
    // A preview is open (a change or a rotation waiting to be kept or reverted).
    bool previewBusy() const;

    // Installs gamma, warmth and contrast on the display and publishes what it then shows.
    void setColors(const OvraColorValues& values, const OvraDisplay& display);
    // Switches the display's native HDR to the other state in a task of its own; does nothing
    // when the display has no switchable native HDR.
    void toggleHDR(const OvraDisplay& display);

    // ---- per-display requests: at most one brightness task and one adjustment task per
    // display; a write cancels the task in flight and advances the display's counter, and a
    // result is published only while its task is not cancelled, the display is listed under the
    // same key and the counter is the one it started with.

    // The display under the mouse pointer, else the main display, else the first.
    std::optional<OvraDisplay> focusDisplay() const;
    void readBrightness(const OvraDisplay& display);
    // Shows the value (clamped to 0...1, NaN as 0) at once; a non-final one is written only when
    // no other follows within kBrightnessDebounce. Nothing happens without a usable sample.
    void setBrightness(const OvraDisplay& display, double value, bool final);
    // Image values, HDR state, rotations and, with the hardware option on, the monitor controls.
    void readAdvanced(const OvraDisplay& display);
    void toggleExpanded(const OvraDisplay& display);
    void readExtras(const OvraDisplay& display);
    void setExtra(const OvraDisplay& display, MonitorAdjustment adjustment, double value);
    void readInputs(const OvraDisplay& display);
    void setInput(std::uint16_t value, const OvraDisplay& display);

    // Releases a listed virtual screen (a physical display is never removed here), reverting an
    // open preview first; its saved profile stays saved.
    void removeVirtual(const OvraDisplay& display);
    // Whether the display is one of the live virtual screens.
    bool isVirtual(DisplayID id) const;
    // The saved virtual screens, in order, and the live display of one.
    std::vector<VirtualProfile> virtualProfiles() const;
    // The sentence that says this desktop has no virtual screens; none where it has them.
    std::optional<QString> virtualScreensMissing() const;
    std::optional<DisplayID> connectedVirtualID(const VirtualProfile& profile) const;
    // Connects the saved screen, or releases its live display (after reverting an open preview);
    // a failure is reported. The list is reloaded.
    void toggleVirtualConnection(const VirtualProfile& profile);
    // Forgets the saved screen, releasing its live display after reverting an open preview.
    void forgetVirtual(const VirtualProfile& profile);
    void setVirtualReconnect(const VirtualProfile& profile, bool reconnect);
    // Creates a connected virtual screen and saves it, shows it in the settings and, given the
    // key of a listed display, mirrors that display onto it once both are listed (checking
    // kPairingAttempts times kPairingInterval apart; then a notice says to pair it by hand).
    // Throws the sentence of a size or name the screen cannot have.
    void createVirtualScreen(std::int64_t width, std::int64_t height, bool hiDPI, const QString& name,
                             bool reconnectOnLaunch, const QString& mirrorKey);
    static constexpr int kPairingAttempts = 12;
    static constexpr std::chrono::milliseconds kPairingInterval{100};

    // Adds the mode to the display's favourites, or removes the favourite that matches it.
    void toggleFavorite(const OvraDisplay& display, const OvraMode& mode);
    bool isFavorite(const OvraDisplay& display, const OvraMode& mode) const;
    // Displays whose brightness is known to be driven by their own hardware.
    DisplayIDs confirmedPhysicalIDs() const;
    // Switches the display off for as long as the application runs; an open preview comes
    // forward instead.
    void disconnect(const OvraDisplay& display);
    void reconnect(const RestorableScreen& screen);
    // Whether the display may be switched off as disconnect() does it (a virtual screen is
    // removed instead and answers false here).
    bool canDisconnect(const OvraDisplay& display) const;

    OvraOptions& options() { return options_; }
    UserDefaults& defaults() const { return defaults_; }
    // The live facts of a display that the views show (sizes, position, identity numbers,
    // EDID), read from the system when asked.
    const DisplayFacts& facts() const { return facts_; }
    // Set by stop(): work that outlives a view ends without starting anything.
    bool shuttingDown() const { return shuttingDown_; }

    const DisplayList& displays() const { return displays_; }
    const BrightnessSamples& samples() const { return samples_; }
    // A monitor's contrast and volume as fractions; only the controls that could be read.
    const MonitorExtras& extras() const { return extras_; }
    // No entry when the display cannot be adjusted on its own.
    const ImageValues& imageValues() const { return imageValues_; }
    const HdrStates& hdrStates() const { return hdrStates_; }
    const RotationAngles& rotations() const { return rotations_; }
    const InputSources& inputs() const { return inputs_; }
    const DisplayIDs& readingInputs() const { return readingInputs_; }
    const FavoriteModes& favorites() const { return favorites_; }
    const RestorableScreens& disconnected() const { return disconnected_; }
    // None: no preview open; 1 to 15: seconds left; 0: a preview still open after keeping or
    // reverting it failed.
    std::optional<int> countdown() const { return countdown_; }
    const std::optional<QString>& notice() const { return notice_; }
    const std::optional<QString>& settingsTarget() const { return settingsTarget_; }
    const DisplayKeys& expanded() const { return expanded_; }
    bool toolsExpanded() const { return toolsExpanded_; }
    const std::optional<OvraDisplay>& virtualTemplate() const { return virtualTemplate_; }

    void setDisplays(DisplayList value);
    void setSamples(BrightnessSamples value);
    void setExtras(MonitorExtras value);
    void setImageValues(ImageValues value);
    void setHdrStates(HdrStates value);
    void setRotations(RotationAngles value);
    void setInputs(InputSources value);
    void setReadingInputs(DisplayIDs value);
    void setFavorites(FavoriteModes value);
    void setDisconnected(RestorableScreens value);
    void setCountdown(std::optional<int> value);
    void setNotice(std::optional<QString> value);
    void setSettingsTarget(std::optional<QString> value);
    void setExpanded(DisplayKeys value);
    void setToolsExpanded(bool value);
    void setVirtualTemplate(std::optional<OvraDisplay> value) { virtualTemplate_ = std::move(value); }

public slots:
    // The shell connects the window system's screen signals here (a screen added or removed,
    // its geometry changed, another primary screen); heeded between start() and stop().
    void screenParametersChanged();

signals:
    // Any published property was written.
    void changed();
    void displaysChanged();
    void samplesChanged();
    void extrasChanged();
    void imageValuesChanged();
    void hdrStatesChanged();
    void rotationsChanged();
    void inputsChanged();
    void readingInputsChanged();
    void favoritesChanged();
    void disconnectedChanged();
    void countdownChanged();
    void noticeChanged();
    void settingsTargetChanged();
    void expandedChanged();
    void toolsExpandedChanged();

private:
    friend struct OvraStateProbe; // tests look at the services and the per-display bookkeeping
    friend class DisplayRequests;
    friend class ImageActions;
    friend class PreviewedChanges;
    friend class StateActions;
    friend class VirtualScreenActions;

    template <class T>
    void publish(T& field, T value, void (OvraState::*signal)())
    {
        field = std::move(value);
        emit(this->*signal)();
        emit changed();
    }
    void report(const QString& text);
    void reportError(const std::exception& error);
    void discardDisplay(DisplayID id);
    void refreshSoon();
    void removeObservers();

    // The services, in construction order (state/state_services.h).
    std::unique_ptr<StateServices> services_;

    // Published.
    DisplayList displays_;
    BrightnessSamples samples_;
    MonitorExtras extras_;
    ImageValues imageValues_;
    HdrStates hdrStates_;
    RotationAngles rotations_;
    InputSources inputs_;
    DisplayIDs readingInputs_;
    FavoriteModes favorites_;
    RestorableScreens disconnected_;
    std::optional<int> countdown_;
    std::optional<QString> notice_;
    std::optional<QString> settingsTarget_;
    DisplayKeys expanded_;
    bool toolsExpanded_ = false;

    std::optional<OvraDisplay> virtualTemplate_;

public:
    // Set by the application shell; an unset callback is skipped. The state itself calls only
    // showMessage, presentPreview and closePreview.
    std::function<void()> showSettings;
    std::function<void()> showMenu;
    std::function<void()> showNewScreen;
    std::function<void(const OvraDisplay&)> showModes;
    std::function<void(const OvraDisplay&)> showInfo;
    std::function<void(const OvraDisplay&)> showOverride;
    std::function<void(const QString&)> showMessage;
    std::function<void()> presentPreview;
    std::function<void()> closePreview;

private:
    // Each removes one observer installed by start().
    std::vector<std::function<void()>> changes_;
    async::TaskHandle refreshTask_;
    bool shuttingDown_ = false;
    bool watchingScreens_ = false;
    platform::ShellServices* shell_ = nullptr;

    UserDefaults& defaults_;
    OvraOptions options_;

    DisplayFacts facts_;

    // The topics' helpers; before the lifetime, so that their tasks' guards end first.
    std::unique_ptr<DisplayRequests> requests_;
    std::unique_ptr<PreviewedChanges> previewed_;
    std::unique_ptr<StateActions> actions_;
    std::unique_ptr<ImageActions> image_;
    std::unique_ptr<VirtualScreenActions> virtual_;

    // Last, so that it ends first: tasks still queued find the state gone.
    async::Lifetime lifetime_;
};

} // namespace vantile
