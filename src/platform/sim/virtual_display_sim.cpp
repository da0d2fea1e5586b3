#include "platform/sim/virtual_display_sim.h"

#include "platform/sim/private_names.h"
#include "platform/sim/sim_platform.h"

#include <algorithm>

namespace vantile::platform::sim {
namespace {

constexpr const char* kDescriptor = VirtualDisplayClasses::kDescriptorClass;
constexpr const char* kSettings = VirtualDisplayClasses::kSettingsClass;
constexpr const char* kMode = VirtualDisplayClasses::kModeClass;
constexpr const char* kDisplay = VirtualDisplayClasses::kDisplayClass;

std::string qualified(const char* className, const char* selector)
{
    return std::string(className) + "." + selector;
}

// False when an injected 0 makes the call answer nothing; any other injected code raises.
bool answers(World& world, const std::string& call)
{
    if (const std::optional<std::int32_t> code = SimCall(world, call).injected()) {
        if (*code == 0)
            return false;
        throw VirtualDisplayRaised(call + " raised");
    }
    return true;
}

class SimDescriptor final : public VirtualDescriptor {
public:
    explicit SimDescriptor(std::shared_ptr<World> world) : world_(std::move(world)) { }

    void setName(const std::string& name) override { set("setName:", [&] { record.name = name; }); }
    void setVendorID(std::uint32_t vendor) override { set("setVendorID:", [&] { record.vendor = vendor; }); }
    void setProductID(std::uint32_t product) override { set("setProductID:", [&] { record.product = product; }); }
    void setSerialNum(std::uint32_t serial) override { set("setSerialNum:", [&] { record.serial = serial; }); }
    void setSerialNumber(std::uint32_t serial) override { set("setSerialNumber:", [&] { record.serial = serial; }); }
    void setMaxPixelsWide(std::uint32_t pixels) override
    {
        set("setMaxPixelsWide:", [&] { record.maxPixelsWide = pixels; });
    }
    void setMaxPixelsHigh(std::uint32_t pixels) override
    {
        set("setMaxPixelsHigh:", [&] { record.maxPixelsHigh = pixels; });
    }
    void setSizeInMillimeters(double width, double height) override
    {
        set("setSizeInMillimeters:", [&] {
            record.widthMm = width;
            record.heightMm = height;
        });
    }
    void setWhitePoint(double, double) override { set("setWhitePoint:", [] { }); }
    void setRedPrimary(double, double) override { set("setRedPrimary:", [] { }); }
    void setGreenPrimary(double, double) override { set("setGreenPrimary:", [] { }); }
    void setBluePrimary(double, double) override { set("setBluePrimary:", [] { }); }
    void setQueue(CallbackQueue) override { set("setQueue:", [] { }); }

    SimVirtualDisplay record;

private:
    template <class F>
    void set(const char* selector, F apply)
    {
        auto guard = world_->lock();
        if (answers(*world_, qualified(kDescriptor, selector)))
            apply();
    }

    std::shared_ptr<World> world_;
};

class SimModeObject final : public VirtualMode {
public:
    SimModeObject(std::uint32_t w, std::uint32_t h, double hz) : width(w), height(h), refreshRate(hz) { }
    std::uint32_t width;
    std::uint32_t height;
    double refreshRate;
};

class SimSettings final : public VirtualSettings {
public:
    explicit SimSettings(std::shared_ptr<World> world) : world_(std::move(world)) { }

    void setHiDPI(std::uint32_t value) override
    {
        auto guard = world_->lock();
        if (answers(*world_, qualified(kSettings, "setHiDPI:")))
            hiDPI = value != 0;
    }
    void setModes(const std::vector<std::shared_ptr<VirtualMode>>& list) override
    {
        auto guard = world_->lock();
        if (answers(*world_, qualified(kSettings, "setModes:")))
            modes = list;
    }

    bool hiDPI = false;
    std::vector<std::shared_ptr<VirtualMode>> modes;

private:
    std::shared_ptr<World> world_;
};

class SimDisplayObject final : public VirtualDisplayObject {
public:
    SimDisplayObject(std::shared_ptr<World> world, DisplayID id) : world_(std::move(world)), id_(id) { }

    ~SimDisplayObject() override
    {
        try {
            world_->edit([this](WorldModel& m) {
                std::erase_if(m.virtualDisplays, [this](const SimVirtualDisplay& v) { return v.id == id_; });
            });
        } catch (...) {
            // Dropping the display must never fail its owner.
        }
    }

    bool applySettings(const VirtualSettings& settings) override
    {
        auto guard = world_->lock();
        if (!answers(*world_, qualified(kDisplay, "applySettings:")) || world_->broken())
            return false;
        const auto* sim = dynamic_cast<const SimSettings*>(&settings);
        if (!sim || sim->modes.empty())
            return false;
        const auto* mode = dynamic_cast<const SimModeObject*>(sim->modes.front().get());
        if (!mode || mode->width == 0 || mode->height == 0)
            return false;
        const std::int64_t scale = sim->hiDPI ? 2 : 1;
        const std::int64_t wide = std::int64_t(mode->width) * scale;
        const std::int64_t high = std::int64_t(mode->height) * scale;
        const WorldModel& base = world_->base();
        const SimVirtualDisplay* mine = nullptr;
        for (const SimVirtualDisplay& v : base.virtualDisplays)
            if (v.id == id_)
                mine = &v;
        if (!mine || wide > mine->maxPixelsWide || high > mine->maxPixelsHigh)
            return false;
        if (base.virtualPixelLimit && wide * high > *base.virtualPixelLimit)
            return false;
        // A new display is placed right of the independent displays, at the top.
        Point origin = mine->origin;
        if (!mine->applied) {
            double right = 0;
            const View& view = world_->view();
            for (const View::Shown& s : view.displays)
                if (s.display.id != id_ && onlineDisplay(view, s.display.id) && s.display.mirrorSource == 0) {
                    Rect frame = shownBounds(view, s);
                    if (!frame.isEmpty())
                        right = std::max(right, frame.maxX());
                }
            origin = {right, 0};
        }
        const std::int64_t now = world_->now();
        world_->edit([&](WorldModel& m) {
            for (SimVirtualDisplay& v : m.virtualDisplays)
                if (v.id == id_) {
                    if (!v.applied)
                        v.listedAt = now + m.virtualDelayMs;
                    v.applied = true;
                    v.hiDPI = sim->hiDPI;
                    v.width = int(mode->width);
                    v.height = int(mode->height);
                    v.hz = mode->refreshRate;
                    v.origin = origin;
                }
        });
        return true;
    }

    DisplayID displayID() override
    {
        auto guard = world_->lock();
        return answers(*world_, qualified(kDisplay, "displayID")) ? id_ : 0;
    }

private:
    std::shared_ptr<World> world_;
    DisplayID id_;
};

} // namespace

bool SimVirtualDisplayClasses::classExists(const std::string& className)
{
    const SimCall call(*world_, "virtualClass");
    return providedNames().contains(className) && !world_->base().missing.contains(className);
}

bool SimVirtualDisplayClasses::instancesRespond(const std::string& className, const std::string& selector)
{
    const SimCall call(*world_, "virtualResponds");
    const std::string name = className + "." + selector;
    const std::set<std::string>& missing = world_->base().missing;
    return classExists(className) && providedNames().contains(name) && !missing.contains(name)
        && !missing.contains(selector);
}

std::unique_ptr<VirtualDescriptor> SimVirtualDisplayClasses::makeDescriptor()
{
    auto guard = world_->lock();
    if (!answers(*world_, qualified(kDescriptor, "init")))
        return nullptr;
    return std::make_unique<SimDescriptor>(world_);
}

std::unique_ptr<VirtualSettings> SimVirtualDisplayClasses::makeSettings()
{
    auto guard = world_->lock();
    if (!answers(*world_, qualified(kSettings, "init")))
        return nullptr;
    return std::make_unique<SimSettings>(world_);
}

std::shared_ptr<VirtualMode> SimVirtualDisplayClasses::makeMode(std::uint32_t width, std::uint32_t height,
                                                              double refreshRate)
{
    auto guard = world_->lock();
    if (!answers(*world_, qualified(kMode, "initWithWidth:height:refreshRate:")))
        return nullptr;
    return std::make_shared<SimModeObject>(width, height, refreshRate);
}

std::unique_ptr<VirtualDisplayObject> SimVirtualDisplayClasses::makeDisplay(const VirtualDescriptor& descriptor)
{
    auto guard = world_->lock();
    if (!answers(*world_, qualified(kDisplay, "initWithDescriptor:")) || world_->broken())
        return nullptr;
    const auto* sim = dynamic_cast<const SimDescriptor*>(&descriptor);
    if (!sim)
        return nullptr;
    const Owner me = World::self();
    DisplayID id = 0;
    world_->edit([&](WorldModel& m) {
        const auto live = std::count_if(m.virtualDisplays.begin(), m.virtualDisplays.end(),
                                        [&](const SimVirtualDisplay& v) { return world_->alive(v.owner); });
        if (m.virtualLimit && live >= *m.virtualLimit)
            return;
        // Never an identifier any display of the world has, or any virtual display had.
        DisplayID next = std::max<DisplayID>(m.nextVirtualId, 1);
        for (const SimDisplay& d : m.displays)
            next = std::max(next, d.id + 1);
        for (const SimVirtualDisplay& v : m.virtualDisplays)
            next = std::max(next, v.id + 1);
        SimVirtualDisplay v = sim->record;
        v.id = next;
        v.owner = me;
        v.applied = false;
        m.virtualDisplays.push_back(v);
        m.nextVirtualId = next + 1;
        id = next;
    });
    if (id == 0)
        return nullptr;
    return std::make_unique<SimDisplayObject>(world_, id);
}

} // namespace vantile::platform::sim
