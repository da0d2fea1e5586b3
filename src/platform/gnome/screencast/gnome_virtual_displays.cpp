/*
 * Makes virtual monitors through GNOME's screencast service. Descriptor, Mode and Settings only
 * record what a caller sets: the maximum size, each mode's size and rate, HiDPI and the mode list.
 * makeDisplay copies the descriptor's size into a Display, and Display::applySettings does the
 * work. It notes the connectors already listed, records a virtual monitor in a new session and
 * waits for its PipeWire node. It then opens a stream at the backing size to keep the monitor,
 * waits for a new online connector and takes that monitor's identifier. applySettings blocks the
 * calling thread, polling, for up to about ten seconds.
 */
#include "platform/gnome/screencast/gnome_virtual_displays.h"

#include "platform/gnome/layout_plan.h"
#include "platform/pipewire/pipewire_stream.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace vantile::platform::gnome {
namespace {

using Clock = std::chrono::steady_clock;

// The compositor hands out the stream's node, and lists the monitor once the stream is
// agreed, within moments; past these the display counts as declined.
constexpr auto kNodeWait = std::chrono::seconds(5);
constexpr auto kMonitorWait = std::chrono::seconds(5);
// Both waits look again every 20 ms.
constexpr auto kPoll = std::chrono::milliseconds(20);

// Keeps the name and the maximum pixel size; every other setter is accepted and ignored.
class Descriptor final : public VirtualDescriptor {
public:
    void setName(const std::string& name) override { this->name = name; }
    void setVendorID(std::uint32_t) override { }
    void setProductID(std::uint32_t) override { }
    void setSerialNum(std::uint32_t) override { }
    void setSerialNumber(std::uint32_t) override { }
    void setMaxPixelsWide(std::uint32_t pixels) override { width = pixels; }
    void setMaxPixelsHigh(std::uint32_t pixels) override { height = pixels; }
    void setSizeInMillimeters(double, double) override { }
    void setWhitePoint(double, double) override { }
    void setRedPrimary(double, double) override { }
    void setGreenPrimary(double, double) override { }
    void setBluePrimary(double, double) override { }
    void setQueue(CallbackQueue) override { }

    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

class Mode final : public VirtualMode {
public:
    Mode(std::uint32_t width, std::uint32_t height, double rate) : width(width), height(height), rate(rate) { }
    std::uint32_t width;
    std::uint32_t height;
    double rate;
};

class Settings final : public VirtualSettings {
public:
    // Any nonzero value turns HiDPI on.
    void setHiDPI(std::uint32_t hiDPI) override { this->hiDPI = hiDPI != 0; }
    void setModes(const std::vector<std::shared_ptr<VirtualMode>>& modes) override { this->modes = modes; }
    bool hiDPI = false;
    std::vector<std::shared_ptr<VirtualMode>> modes;
};

// The virtual monitor: its session, and the stream that keeps it alive.
class Display final : public VirtualDisplayObject {
public:
    Display(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote, std::uint32_t width,
            std::uint32_t height)
        : bus_(bus), signals_(hub), remote_(std::move(remote)), width_(width), height_(height)
    {
    }
    // The session's end removes the monitor.
    ~Display() override
    {
        // The stream is closed before its session is stopped.
        stream_.reset();
        session_.reset();
    }

    bool applySettings(const VirtualSettings& settings) override;
    DisplayID displayID() override { return id_; }

private:
    // The monitor that came with the stream: one that `before` did not list.
    const MutterMonitor* newMonitor(const MutterState& state, const std::set<std::string>& before) const;
    void showAtDoubleScale(const MutterState& state, const MutterMonitor& monitor);

    DisplayConfigBus& bus_;
    ScreencastSignals& signals_;
    const std::string remote_;
    const std::uint32_t width_;
    const std::uint32_t height_;
    std::unique_ptr<ScreencastSession> session_;
    std::unique_ptr<pipewire::PipeWireStream> stream_;
    DisplayID id_ = 0;
};

const MutterMonitor* Display::newMonitor(const MutterState& state, const std::set<std::string>& before) const
{
    // Returns the first monitor, in the service's order, that is both new and online.
    for (const MutterMonitor& m : state.monitors)
        if (!before.count(m.connector) && state.online(m.id))
            return &m;
    return nullptr;
}

bool Display::applySettings(const VirtualSettings& given)
{
    const auto* settings = dynamic_cast<const Settings*>(&given);
    // Objects from another implementation, an empty mode list, or a descriptor of zero width or
    // height are refused. Beyond this check the descriptor's size is not used.
    if (!settings || settings->modes.empty() || !width_ || !height_)
        return false;
    // Only the first mode is used.
    const auto* mode = dynamic_cast<const Mode*>(settings->modes.front().get());
    if (!mode)
        return false;
    // The backing store: the logical size, twice over each way with HiDPI.
    const std::uint32_t scale = settings->hiDPI ? 2 : 1;
    // For example, a 1920x1080 mode with HiDPI asks for a 3840x2160 stream.
    const std::uint32_t width = mode->width * scale, height = mode->height * scale;
    // This wait runs without the event loop, which delivers the compositor's change reports: each
    // look asks the compositor.
    bus_.invalidate();
    const std::optional<MutterState> start = bus_.state();
    if (!start)
        return false;
    // These are the connectors listed before the recording; the new monitor is the one not among
    // them.
    std::set<std::string> before;
    for (const MutterMonitor& m : start->monitors)
        before.insert(m.connector);

    session_ = ScreencastSession::create(bus_.connection(), signals_, nullptr);
    if (!session_)
        return false;
    // The pointer is left out of the virtual monitor's stream.
    const std::optional<QString> path = session_->recordVirtual(CursorMode::hidden, nullptr);
    if (!path)
        return false;
    // No callback is given: the node is only remembered, for the loop below to read.
    signals_.watchStream(*path, {});
    if (!session_->start(nullptr))
        return false;
    std::optional<std::uint32_t> node;
    // takeArrived delivers the signals already queued for this hub, then the node is looked up.
    // Without a node the loop sleeps 20 ms and tries again, for up to five seconds.
    for (const auto end = Clock::now() + kNodeWait; !node && Clock::now() < end;) {
        signals_.takeArrived();
        if (!(node = signals_.node(*path)))
            std::this_thread::sleep_for(kPoll);
    }
    if (!node)
        return false;

    pipewire::StreamSource source;
    source.remote = remote_;
    source.node = *node;
    source.width = int(width);
    source.height = int(height);
    // The stream is held to the backing size, from which the monitor gets its one mode.
    source.fixedSize = true;
    // A mode without a positive rate is asked for at 60.
    source.rate = mode->rate > 0 ? mode->rate : 60;
    CaptureConfiguration delivery;
    delivery.width = int(width);
    delivery.height = int(height);
    // No frames are made: the stream only keeps the monitor.
    stream_ = pipewire::PipeWireStream::open(source, delivery, {}, nullptr);
    if (!stream_)
        return false;

    // The sleep is the loop's step, so a state with no new monitor waits 20 ms before the next
    // fresh query.
    for (const auto end = Clock::now() + kMonitorWait; Clock::now() < end; std::this_thread::sleep_for(kPoll)) {
        bus_.invalidate();
        const std::optional<MutterState> state = bus_.state();
        const MutterMonitor* monitor = state ? newMonitor(*state, before) : nullptr;
        if (!monitor)
            continue;
        // The monitor is moved to scale 2 only with HiDPI; its identifier is taken either way.
        if (scale == 2)
            showAtDoubleScale(*state, *monitor);
        id_ = monitor->id;
        return true;
    }
    return false;
}

// HiDPI: the logical size asked for, from twice as many pixels. Where the compositor offers no
// scale of 2 for the mode (a very small one), the monitor keeps the scale it was given.
void Display::showAtDoubleScale(const MutterState& state, const MutterMonitor& monitor)
{
    const MutterMode* current = monitor.currentMode();
    // Nothing changes if the monitor has no current mode, or if that mode offers no scale of 2.
    if (!current || std::find(current->scales.begin(), current->scales.end(), 2.0) == current->scales.end())
        return;
    // A monitor already at scale 2 needs no change.
    if (const MutterLogical* logical = state.logicalOf(monitor.connector); logical && logical->scale == 2)
        return;
    MonitorSettings wanted;
    wanted.mode = std::pair{current->id, 2};
    try {
        // The plan changes only this monitor, to its current mode at scale 2. It is applied as
        // temporary, against the serial of the state it was planned from. A result that is not a
        // LayoutPlan applies nothing.
        const auto plan = planLayout(state, {{monitor.id, wanted}}, {});
        if (const auto* layout = std::get_if<LayoutPlan>(&plan))
            bus_.apply(state.serial, ApplyMethod::temporary, layout->layout);
    } catch (const ConfigurationRefused&) {
        // Kept at the compositor's scale.
    }
}

} // namespace

GnomeVirtualDisplays::GnomeVirtualDisplays(DisplayConfigBus& bus, ScreencastSignals& hub, std::string remote)
    : bus_(bus), signals_(hub), remote_(std::move(remote))
{
}

bool GnomeVirtualDisplays::classExists(const std::string& className)
{
    // True only for the four class names, and only while the screencast service is registered on
    // the bus; each call asks the bus again.
    return (className == kDescriptorClass || className == kSettingsClass || className == kModeClass
            || className == kDisplayClass)
        && screencastOffered(bus_.connection());
}

bool GnomeVirtualDisplays::instancesRespond(const std::string& className, const std::string&)
{
    // The selector is not looked at: for a class that exists, every selector counts as answered.
    return classExists(className);
}

std::unique_ptr<VirtualDescriptor> GnomeVirtualDisplays::makeDescriptor() { return std::make_unique<Descriptor>(); }
std::unique_ptr<VirtualSettings> GnomeVirtualDisplays::makeSettings() { return std::make_unique<Settings>(); }

std::shared_ptr<VirtualMode> GnomeVirtualDisplays::makeMode(std::uint32_t width, std::uint32_t height, double refreshRate)
{
    return std::make_shared<Mode>(width, height, refreshRate);
}

std::unique_ptr<VirtualDisplayObject> GnomeVirtualDisplays::makeDisplay(const VirtualDescriptor& descriptor)
{
    // A descriptor from another implementation gives no display. Only the descriptor's width and
    // height are handed on, not its name.
    const auto* d = dynamic_cast<const Descriptor*>(&descriptor);
    if (!d)
        return nullptr;
    return std::make_unique<Display>(bus_, signals_, remote_, d->width, d->height);
}

} // namespace vantile::platform::gnome
