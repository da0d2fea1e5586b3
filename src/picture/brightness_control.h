#pragma once

#include "async/serial_queue.h"
#include "async/task.h"
#include "async/weak_guard.h"
#include "display/model_picture.h"
#include "picture/brightness_connection.h"
#include "picture/display_brightness_error.h"
#include "picture/display_connection_id.h"
#include "picture/monitor_inputs.h"
#include "platform/dimming_overlay.h"
#include "platform/display_services.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace vantile {

using platform::DisplayID;

// How a display's brightness is driven; the text of each is the method its samples carry.
enum class BrightnessRoute { apple, monitor, software, unavailable };

QString routeText(BrightnessRoute route);

namespace brightness {
// The darkest level the dimming overlay goes to, so the screen never turns black.
inline constexpr double kDimFloor = 0.05;
} // namespace brightness

// Chooses how each display's brightness is driven (backlight, the monitor's DDC/CI luminance,
// or a dimming overlay), reads and sets it that way, and reads and sets a monitor's contrast,
// volume and input. All members run on the main thread; every backlight and DDC/CI exchange
// runs on the controller's one hardware queue, and stops at its next step once a newer request,
// a cancelled task, a retired entry or another physical display makes it unwanted.
class BrightnessControl {
public:
    // Without overlays (or while translucent windows are not composited) no display is dimmed
    // in software. The overlays must outlive the controller.
    explicit BrightnessControl(platform::DimmingOverlays* overlays = nullptr);
    ~BrightnessControl();
    BrightnessControl(const BrightnessControl&) = delete;
    BrightnessControl& operator=(const BrightnessControl&) = delete;

    // Never fails: a display that cannot be read answers (1.0, "Unavailable") or, with its own
    // screen, (1.0, "Software dimming"); a monitor whose bus this user may not open answers
    // (1.0, "Unavailable").
    async::Task<BrightnessSample> read(DisplayID display);
    // The value the display confirmed, with its method. Throws DisplayBrightnessError or
    // async::CancellationError.
    async::Task<BrightnessSample> set(DisplayID display, double value);
    // The listed displays: entries of every other display, or of another physical display, end.
    void reconcile(const std::set<DisplayID>& active);
    // Every entry ends and every overlay closes; afterwards reads answer "Unavailable" and
    // writes fail as disconnected.
    void shutdown();

    // A monitor's contrast or volume as a fraction; none when it cannot be read.
    async::Task<std::optional<double>> readAdjustment(DisplayID display, MonitorAdjustment adjustment);
    // The fraction the monitor confirmed. Throws DisplayBrightnessError or async::CancellationError.
    async::Task<double> setAdjustment(DisplayID display, MonitorAdjustment adjustment, double value);
    // The inputs the monitor advertises and the one it shows; none when they cannot be read.
    async::Task<std::optional<MonitorInputs>> inputSources(DisplayID display);
    // Throws DisplayBrightnessError or async::CancellationError.
    async::Task<void> setInputSource(DisplayID display, std::uint16_t value);
    // The sentence about monitor buses that exist but could not be opened since the last call,
    // each named once; none when there is nothing new to tell.
    std::optional<QString> takeAccessNotice();

private:
    friend struct BrightnessControlProbe; // tests look at the entries

    struct Entry {
        std::shared_ptr<BrightnessConnection> connection;
        std::optional<BrightnessRoute> route; // none: not probed yet
        std::unique_ptr<platform::DimmingOverlay> shade;
        double shadeLevel = 1.0;

        void clearShade();
        void retire();
    };
    using EntryPtr = std::shared_ptr<Entry>;

    EntryPtr entry(DisplayID display);
    // The entry of a display about to be written `value` (0…1); throws the sentence otherwise.
    EntryPtr entryToWrite(DisplayID display, double value);
    bool isCurrent(DisplayID display, const EntryPtr& entry) const;
    // The frame of the display's own screen, unless it is in a mirror set or has none.
    std::optional<platform::Rect> independentScreen(DisplayID display);
    // The screen an overlay may dim: the display's own screen, while overlays can be made and
    // translucent windows are composited.
    std::optional<platform::Rect> dimmableScreen(DisplayID display);

    // Runs on the hardware queue; the result is the value read back, none on failure.
    static std::optional<double> writeHardware(BrightnessConnection& connection, DisplayID display,
                                               AdjustmentTicket ticket, double value, bool apple);
    static std::optional<MonitorInputs> loadInputs(DisplayID display, BrightnessConnection& connection,
                                                   AdjustmentTicket ticket);

    platform::DimmingOverlays* overlays_;
    std::map<DisplayID, EntryPtr> entries_;
    std::optional<std::set<DisplayID>> activeIDs_; // none: every online display, until the first reconcile
    bool stopped_ = false;
    // Work already queued still runs when the controller goes; it holds only the connection.
    async::SerialQueue hardwareQueue_;
    // Last, so that it ends first: tasks resumed after the controller went touch nothing of it.
    async::Lifetime lifetime_;
};

} // namespace vantile
