/*
 * Keeps a private Wayland connection to the compositor and mirrors its output devices, their modes
 * and the output order from protocol events into State. Listeners write to each Device's pending
 * record, and each device's "done" copies it into the shown record and bumps a generation counter
 * that invalidates the cached snapshot. The public methods lock a mutex, revive a lost connection
 * by replacing the whole State, then read events without waiting or wait for answers. apply checks
 * every setting against the shown records before building one output configuration, sends it and
 * waits up to ten seconds for the compositor's verdict.
 */
#include "platform/kde/output_connection.h"

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"
#include "kde-output-order-v1-client-protocol.h"

#include <QByteArray>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

namespace vantile::platform::kde {
namespace {

using Clock = std::chrono::steady_clock;

// How long the compositor may take to answer a request or apply a configuration.
constexpr auto kAnswerTime = std::chrono::seconds(10);

// One announced mode and what its own events said of it; held behind a unique_ptr so the address
// given to the mode listener stays valid while the vector grows.
struct ModeProxy {
    kde_output_device_mode_v2* proxy = nullptr;
    OutputMode mode;
    void* device = nullptr; // the State::Device that announced it
};

} // namespace

struct OutputConnection::State {
    // Listeners fill pending as events arrive and done copies it to shown, so a snapshot never
    // sees a half-described device.
    struct Device {
        State* owner = nullptr;
        kde_output_device_v2* proxy = nullptr;
        OutputDevice pending;
        std::vector<std::unique_ptr<ModeProxy>> modes; // in the order announced
        // Points into modes; reset when that mode is removed or when a proxy not among the
        // announced modes is named current.
        ModeProxy* current = nullptr;
        bool described = false; // a first "done" came
        OutputDevice shown;
        std::vector<kde_output_device_mode_v2*> shownModes; // parallel to shown.modes
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    kde_output_management_v2* management = nullptr;
    std::uint32_t managementVersion = 0;
    kde_output_order_v1* orderProxy = nullptr;
    // Held by pointer because each Device's address is the listener data of its proxy.
    std::vector<std::unique_ptr<Device>> devices;
    // Connector names collect here until the order's done event moves them into order.
    std::vector<std::string> pendingOrder;
    std::vector<std::string> order;
    // Bumped by every done, removal and order change; starting one above snapshotGeneration forces
    // the first snapshot to be built.
    std::uint64_t generation = 1;
    std::uint64_t snapshotGeneration = 0;
    std::shared_ptr<const OutputSnapshot> cached;

    // Proxies go first and the display is disconnected last, since every proxy belongs to that
    // display.
    ~State()
    {
        for (auto& d : devices)
            destroy(*d);
        if (orderProxy)
            kde_output_order_v1_destroy(orderProxy);
        if (management)
            kde_output_management_v2_destroy(management);
        if (registry)
            wl_registry_destroy(registry);
        if (display)
            wl_display_disconnect(display);
    }

    static void destroy(Device& d)
    {
        for (auto& m : d.modes)
            if (m->proxy)
                kde_output_device_mode_v2_destroy(m->proxy);
        d.modes.clear();
        if (d.proxy)
            kde_output_device_v2_destroy(d.proxy);
        d.proxy = nullptr;
    }

    // The display's error stays set once the connection failed, so a lost State never recovers;
    // revive replaces it instead.
    bool lost() const { return wl_display_get_error(display) != 0; }

    // Reads what arrives within `wait` (nothing more than is there when it is zero) and
    // dispatches it.
    bool read(std::chrono::milliseconds wait)
    {
        // prepare_read refuses while events wait in the queue, so those are dispatched first; a
        // negative result means the connection failed.
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return false;
        // Requests must leave before their answers are awaited; EAGAIN only means the socket
        // buffer is full, and the rest goes out on a later flush.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        // A zero wait polls once, so snapshot and dispatch never block.
        int ready = ::poll(&p, 1, int(wait.count()));
        if (ready > 0) {
            if (wl_display_read_events(display) < 0)
                return false;
        } else {
            // Each prepared read must end in either read_events or cancel_read, as libwayland
            // requires.
            wl_display_cancel_read(display);
        }
        return wl_display_dispatch_pending(display) >= 0 && !lost();
    }

    // Waits for a sync callback, which arrives after everything the compositor sent before it has
    // been dispatched; gives up after kAnswerTime.
    bool roundtrip()
    {
        bool answered = false;
        static const wl_callback_listener listener = {
            [](void* data, wl_callback* callback, std::uint32_t) {
                *static_cast<bool*>(data) = true;
                // The callback is destroyed here once answered, so the timeout path destroys only
                // one still pending.
                wl_callback_destroy(callback);
            },
        };
        wl_callback* callback = wl_display_sync(display);
        wl_callback_add_listener(callback, &listener, &answered);
        const auto deadline = Clock::now() + kAnswerTime;
        // read may dispatch other events and return before the callback came, hence the loop with
        // a shrinking remainder.
        while (!answered) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0 || !read(left)) {
                if (!answered)
                    wl_callback_destroy(callback);
                return false;
            }
        }
        return true;
    }

    // Null once lost; otherwise a shared, immutable copy of the described devices, rebuilt only
    // after the generation moved, so callers may keep an older snapshot while new events arrive.
    std::shared_ptr<const OutputSnapshot> snapshot()
    {
        if (lost())
            return nullptr;
        if (cached && snapshotGeneration == generation)
            return cached;
        auto snap = std::make_shared<OutputSnapshot>();
        // Devices without their first done are left out, so a freshly bound output appears only
        // once complete.
        for (const auto& d : devices)
            if (d->described)
                snap->devices.push_back(d->shown);
        snap->order = order;
        cached = std::move(snap);
        snapshotGeneration = generation;
        return cached;
    }

    // Only described devices count, matching what snapshots show; the id is the device's registry
    // name.
    Device* find(DisplayID id)
    {
        for (auto& d : devices)
            if (d->described && d->shown.id == id)
                return d.get();
        return nullptr;
    }

    // ---- listeners ----

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version)
    {
        State* s = static_cast<State*>(data);
        const std::string_view kind(interface);
        // Every output device global is bound, at most at version 2; only the first management and
        // order globals are used, management at most at version 3, which apply checks before
        // choosing how to send an order.
        if (kind == kde_output_device_v2_interface.name) {
            auto d = std::make_unique<Device>();
            d->owner = s;
            // The registry name becomes the DisplayID once the first done copies pending into
            // shown.
            d->pending.id = name;
            d->proxy = static_cast<kde_output_device_v2*>(
                wl_registry_bind(registry, name, &kde_output_device_v2_interface, std::min<std::uint32_t>(version, 2)));
            kde_output_device_v2_add_listener(d->proxy, &deviceListener, d.get());
            s->devices.push_back(std::move(d));
        } else if (kind == kde_output_management_v2_interface.name && !s->management) {
            s->managementVersion = std::min<std::uint32_t>(version, 3);
            s->management = static_cast<kde_output_management_v2*>(
                wl_registry_bind(registry, name, &kde_output_management_v2_interface, s->managementVersion));
        } else if (kind == kde_output_order_v1_interface.name && !s->orderProxy) {
            s->orderProxy = static_cast<kde_output_order_v1*>(
                wl_registry_bind(registry, name, &kde_output_order_v1_interface, 1));
            kde_output_order_v1_add_listener(s->orderProxy, &orderListener, s);
        }
    }

    // Removal matches on the registry name; names of other globals are ignored.
    static void globalRemove(void* data, wl_registry*, std::uint32_t name)
    {
        State* s = static_cast<State*>(data);
        auto it = std::find_if(s->devices.begin(), s->devices.end(),
                               [&](const auto& d) { return d->pending.id == name; });
        if (it == s->devices.end())
            return;
        destroy(**it);
        s->devices.erase(it);
        // So that the next snapshot drops the device.
        ++s->generation;
    }

    static Device& of(void* data) { return *static_cast<Device*>(data); }

    static void geometry(void* data, kde_output_device_v2*, int x, int y, int physicalWidth, int physicalHeight, int,
                         const char* make, const char* model, int transform)
    {
        // Geometry lands in pending only and shows after the device's next done.
        OutputDevice& p = of(data).pending;
        p.x = x;
        p.y = y;
        p.physicalWidth = physicalWidth;
        p.physicalHeight = physicalHeight;
        // Null strings become empty, so screenName and uuid in the snapshot can test for
        // emptiness.
        p.make = make ? make : "";
        p.model = model ? model : "";
        p.transform = transform;
    }

    static void currentMode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* mode)
    {
        Device& d = of(data);
        // A proxy not among the announced modes leaves no current mode, which makes the device
        // offline in snapshots.
        d.current = nullptr;
        for (auto& m : d.modes)
            if (m->proxy == mode)
                d.current = m.get();
    }

    // Size, refresh and preference arrive later on the mode's own listener, into the ModeProxy
    // made here.
    static void mode(void* data, kde_output_device_v2*, kde_output_device_mode_v2* proxy)
    {
        Device& d = of(data);
        auto m = std::make_unique<ModeProxy>();
        m->proxy = proxy;
        m->device = &d;
        kde_output_device_mode_v2_add_listener(proxy, &modeListener, m.get());
        d.modes.push_back(std::move(m));
    }

    static void done(void* data, kde_output_device_v2*)
    {
        Device& d = of(data);
        // Modes are rebuilt from the announced list, not taken from pending; e.g. modes A, B, C
        // with B current give modes [A, B, C] and currentMode 1, or -1 when none is current.
        OutputDevice shown = d.pending;
        shown.modes.clear();
        shown.currentMode = -1;
        std::vector<kde_output_device_mode_v2*> proxies;
        for (const auto& m : d.modes) {
            if (m.get() == d.current)
                shown.currentMode = int(shown.modes.size());
            shown.modes.push_back(m->mode);
            proxies.push_back(m->proxy);
        }
        d.shown = std::move(shown);
        // shownModes holds the proxies at the same indices, which apply uses to turn a mode index
        // back into a proxy.
        d.shownModes = std::move(proxies);
        d.described = true;
        // Bumps the owner's counter so the cached snapshot is rebuilt.
        ++d.owner->generation;
    }

    static void scale(void* data, kde_output_device_v2*, wl_fixed_t factor)
    {
        of(data).pending.scale = wl_fixed_to_double(factor);
    }

    static void edid(void* data, kde_output_device_v2*, const char* raw)
    {
        // EDID comes as base64 text; a null string decodes to no bytes.
        const QByteArray bytes = QByteArray::fromBase64(QByteArray(raw ? raw : ""));
        of(data).pending.edid.assign(bytes.begin(), bytes.end());
    }

    static void enabled(void* data, kde_output_device_v2*, int on) { of(data).pending.enabled = on != 0; }
    // Events the snapshot does not use still need handlers, because libwayland calls the listener
    // slot of every event it receives.
    static void uuid(void*, kde_output_device_v2*, const char*) { }
    static void serialNumber(void* data, kde_output_device_v2*, const char* serial)
    {
        of(data).pending.serialNumber = serial ? serial : "";
    }
    static void eisaId(void*, kde_output_device_v2*, const char*) { }
    static void capabilities(void*, kde_output_device_v2*, std::uint32_t) { }
    static void overscan(void*, kde_output_device_v2*, std::uint32_t) { }
    static void vrrPolicy(void*, kde_output_device_v2*, std::uint32_t) { }
    static void rgbRange(void*, kde_output_device_v2*, std::uint32_t) { }
    static void name(void* data, kde_output_device_v2*, const char* connector)
    {
        of(data).pending.name = connector ? connector : "";
    }

    static void modeSize(void* data, kde_output_device_mode_v2*, int width, int height)
    {
        auto& m = static_cast<ModeProxy*>(data)->mode;
        m.width = width;
        m.height = height;
    }
    static void modeRefresh(void* data, kde_output_device_mode_v2*, int refresh)
    {
        static_cast<ModeProxy*>(data)->mode.refresh = refresh;
    }
    static void modePreferred(void* data, kde_output_device_mode_v2*)
    {
        static_cast<ModeProxy*>(data)->mode.preferred = true;
    }
    static void modeRemoved(void* data, kde_output_device_mode_v2* proxy)
    {
        // The device's next "done" shows the list without it.
        Device& d = of(static_cast<ModeProxy*>(data)->device);
        // The ModeProxy is found by address; erasing it frees the object data points to, so only
        // the proxy argument is used afterwards.
        auto it = std::find_if(d.modes.begin(), d.modes.end(), [&](const auto& m) { return m.get() == data; });
        if (it == d.modes.end())
            return;
        // Clearing current keeps it from dangling; the next done then shows no current mode unless
        // another is named.
        if (d.current == it->get())
            d.current = nullptr;
        d.modes.erase(it);
        kde_output_device_mode_v2_destroy(proxy);
    }

    static void orderOutput(void* data, kde_output_order_v1*, const char* name)
    {
        // A null name is kept as empty so the later names keep their places.
        static_cast<State*>(data)->pendingOrder.push_back(name ? name : "");
    }
    static void orderDone(void* data, kde_output_order_v1*)
    {
        State* s = static_cast<State*>(data);
        // The whole list is swapped in at once, leaving pendingOrder empty for the next
        // announcement.
        s->order = std::exchange(s->pendingOrder, {});
        ++s->generation;
    }

    static constexpr wl_registry_listener registryListener = {global, globalRemove};
    // Entries must follow the protocol's event order, since each event is dispatched to the slot
    // of its opcode.
    static constexpr kde_output_device_v2_listener deviceListener = {
        geometry, currentMode, mode, done, scale, edid, enabled, uuid, serialNumber, eisaId,
        capabilities, overscan, vrrPolicy, rgbRange, name,
    };
    static constexpr kde_output_device_mode_v2_listener modeListener = {modeSize, modeRefresh, modePreferred,
                                                                        modeRemoved};
    static constexpr kde_output_order_v1_listener orderListener = {orderOutput, orderDone};
};

namespace {

// How often a lost compositor is looked for again.
constexpr auto kReconnectPause = std::chrono::seconds(1);

} // namespace

OutputConnection::OutputConnection(std::unique_ptr<State> state, std::string socket)
    : socket_(std::move(socket))
    , state_(std::move(state))
{
}

OutputConnection::~OutputConnection() = default;

// Connects (an empty socket passes null, so libwayland uses WAYLAND_DISPLAY), listens to the
// registry and waits twice; on any failure the half-built State is destroyed and `why`, when
// given, gets a sentence.
std::unique_ptr<OutputConnection::State> OutputConnection::connect(const std::string& socket, std::string* why)
{
    auto say = [&](const char* sentence) {
        if (why)
            *why = sentence;
        return nullptr;
    };
    auto state = std::make_unique<State>();
    state->display = wl_display_connect(socket.empty() ? nullptr : socket.c_str());
    if (!state->display)
        return say("No Wayland compositor answers on this session.");
    state->registry = wl_display_get_registry(state->display);
    // state.get() stays valid as listener data after the unique_ptr is moved out, since the State
    // itself stays where it is on the heap.
    wl_registry_add_listener(state->registry, &State::registryListener, state.get());
    // The globals, then what the devices and the order say on binding.
    if (!state->roundtrip() || !state->roundtrip())
        return say("The Wayland compositor did not answer.");
    // At least one output device is required, so a compositor with management but no outputs is
    // refused.
    if (!state->management || state->devices.empty())
        return say("The Wayland compositor does not offer KDE's output management.");
    return state;
}

std::unique_ptr<OutputConnection> OutputConnection::open(const std::string& socket, std::string* why)
{
    auto state = connect(socket, why);
    if (!state)
        return nullptr;
    return std::unique_ptr<OutputConnection>(new OutputConnection(std::move(state), socket));
}

// True when the current State is usable; a failed or too early attempt leaves the lost State in
// place, so callers see null snapshots and Lost outcomes.
bool OutputConnection::revive()
{
    if (!state_->lost())
        return true;
    // A compositor that crashed or restarted: its outputs are gone with it, and the ones of the
    // compositor that answers next are new ones.
    const auto now = Clock::now();
    // Example: a call 400 ms after the last try returns false without connecting; one 1.2 s after
    // it tries again.
    if (lastTry_ && now - *lastTry_ < kReconnectPause)
        return false;
    lastTry_ = now;
    auto state = connect(socket_, nullptr);
    if (!state)
        return false;
    // Replacing state_ destroys the old State and its proxies; device ids now come from the new
    // compositor's registry.
    state_ = std::move(state);
    ++reconnections_;
    return true;
}

std::shared_ptr<const OutputSnapshot> OutputConnection::snapshot()
{
    std::lock_guard guard(mutex_);
    // Its result is not needed: a still lost State yields a null snapshot below.
    revive();
    // Dispatches what has already arrived so the snapshot is current, without blocking.
    state_->read(std::chrono::milliseconds(0));
    return state_->snapshot();
}

bool OutputConnection::dispatch()
{
    std::lock_guard guard(mutex_);
    // No revive here, so a lost connection keeps returning false until another call reconnects it.
    return state_->read(std::chrono::milliseconds(0));
}

bool OutputConnection::roundtrip()
{
    std::lock_guard guard(mutex_);
    revive();
    return state_->roundtrip();
}

bool OutputConnection::lost()
{
    std::lock_guard guard(mutex_);
    return state_->lost();
}

std::uint64_t OutputConnection::reconnections()
{
    std::lock_guard guard(mutex_);
    return reconnections_;
}

// Not locked; the descriptor belongs to the current State, so it changes when reconnections()
// grows.
int OutputConnection::descriptor() const { return wl_display_get_fd(state_->display); }

// Nothing is sent unless every setting checks out, so one bad entry never leaves a partly built
// configuration.
OutputConnection::Outcome OutputConnection::apply(const std::map<DisplayID, OutputSettings>& settings,
                                                  const std::optional<std::vector<DisplayID>>& order)
{
    std::lock_guard guard(mutex_);
    revive();
    State& s = *state_;
    if (s.lost())
        return Outcome::Lost;
    // Everything named must still be there, with the modes it names.
    for (const auto& [id, setting] : settings) {
        // Ids are matched against described devices only, as snapshots show them.
        State::Device* d = s.find(id);
        if (!d)
            return Outcome::Failed;
        if (setting.mode) {
            const int at = setting.mode->mode;
            // The index is into the shown list a snapshot reported; e.g. with four shown modes, 3
            // passes and 4 fails.
            if (at < 0 || at >= int(d->shownModes.size()))
                return Outcome::Failed;
            // A mode the compositor took back since its device's last "done" cannot be named.
            kde_output_device_mode_v2* proxy = d->shownModes[std::size_t(at)];
            // The shown proxy may already have been destroyed by modeRemoved, so it must not reach
            // a request.
            if (std::none_of(d->modes.begin(), d->modes.end(), [&](const auto& m) { return m->proxy == proxy; }))
                return Outcome::Failed;
        }
    }
    kde_output_configuration_v2* config = kde_output_management_v2_create_configuration(s.management);
    // outcome lives on this stack frame; config is destroyed before any return, so the listener
    // cannot write to it afterwards.
    std::optional<Outcome> outcome;
    static const kde_output_configuration_v2_listener listener = {
        [](void* data, kde_output_configuration_v2*) { *static_cast<std::optional<Outcome>*>(data) = Outcome::Applied; },
        [](void* data, kde_output_configuration_v2*) { *static_cast<std::optional<Outcome>*>(data) = Outcome::Failed; },
    };
    kde_output_configuration_v2_add_listener(config, &listener, &outcome);
    for (const auto& [id, setting] : settings) {
        // find cannot fail here: the checks above ran under the same lock with no events read in
        // between.
        State::Device* d = s.find(id);
        if (setting.enabled)
            kde_output_configuration_v2_enable(config, d->proxy, *setting.enabled ? 1 : 0);
        if (setting.mode) {
            kde_output_configuration_v2_mode(config, d->proxy, d->shownModes[std::size_t(setting.mode->mode)]);
            // Mode and scale always go together, since a ModeChoice carries both.
            kde_output_configuration_v2_scale(config, d->proxy, wl_fixed_from_double(setting.mode->scale));
        }
        if (setting.transform)
            kde_output_configuration_v2_transform(config, d->proxy, *setting.transform);
        if (setting.position)
            kde_output_configuration_v2_position(config, d->proxy, setting.position->first, setting.position->second);
    }
    if (order && !order->empty()) {
        // Version 3 gives every output a priority, version 2 only names a primary, and below that
        // no order is sent.
        if (s.managementVersion >= 3) {
            // Every enabled output gets its place from 1; the others 0.
            for (const auto& d : s.devices) {
                if (!d->described)
                    continue;
                const auto at = std::find(order->begin(), order->end(), d->shown.id);
                // Example: order {7, 3} gives device 7 priority 1, device 3 priority 2, and every
                // other described device 0.
                kde_output_configuration_v2_set_priority(config, d->proxy,
                                                         at == order->end() ? 0 : std::uint32_t(at - order->begin() + 1));
            }
        } else if (s.managementVersion >= 2) {
            // A front id that names no described device sends no primary.
            if (State::Device* main = s.find(order->front()))
                kde_output_configuration_v2_set_primary_output(config, main->proxy);
        }
    }
    kde_output_configuration_v2_apply(config);
    const auto deadline = Clock::now() + kAnswerTime;
    // Applied or failed arrives as an event; the wait stops on either, at the deadline, or when
    // reading fails.
    while (!outcome) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !s.read(left))
            break;
    }
    kde_output_configuration_v2_destroy(config);
    // No verdict within kAnswerTime reports Lost, even while the connection itself is still up.
    if (!outcome)
        return Outcome::Lost;
    // What the devices and the order say after the change.
    s.roundtrip();
    // The roundtrip's result is not checked; the compositor's verdict is what is reported.
    return *outcome;
}

} // namespace vantile::platform::kde
