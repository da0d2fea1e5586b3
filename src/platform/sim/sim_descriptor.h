/*
 * Declares the descriptor for a simulated virtual display. It overrides the VirtualDescriptor
 * setters, holds shared ownership of a World and exposes a public SimVirtualDisplay record.
 */
#pragma once

#include "platform/sim/world.h"
#include "platform/virtual_display_classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vantile::platform::sim::virtualsim {

class SimDescriptor final : public VirtualDescriptor {
public:
    // Takes shared ownership of the world, so the world stays alive at least as long as this
    // descriptor.
    explicit SimDescriptor(std::shared_ptr<World> world) : world_(std::move(world)) { }

    void setName(const std::string& name) override;
    void setVendorID(std::uint32_t vendor) override;
    void setProductID(std::uint32_t product) override;
    void setSerialNum(std::uint32_t serial) override;
    void setSerialNumber(std::uint32_t serial) override;
    void setMaxPixelsWide(std::uint32_t pixels) override;
    void setMaxPixelsHigh(std::uint32_t pixels) override;
    void setSizeInMillimeters(double width, double height) override;
    void setWhitePoint(double, double) override;
    void setRedPrimary(double, double) override;
    void setGreenPrimary(double, double) override;
    void setBluePrimary(double, double) override;
    void setQueue(CallbackQueue) override;

    SimVirtualDisplay record;

private:
    // Takes a selector name and a callable; the setters are declared to share it.
    template <class F>
    void set(const char* selector, F apply);

    std::shared_ptr<World> world_;
};

} // namespace vantile::platform::sim::virtualsim
