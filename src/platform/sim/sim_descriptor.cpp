/*
 * Records virtual-display descriptor settings into record. Each setter applies its value only when
 * the world answers its class-qualified selector, and the white point, color primaries and queue
 * are accepted but not stored.
 */
#include "platform/sim/sim_descriptor.h"

#include "platform/sim/virtual_call.h"

namespace vantile::platform::sim::virtualsim {

// The world lock covers both the check and the write. A selector the world does not answer leaves
// record unchanged, and the caller is not told.
template <class F>
void SimDescriptor::set(const char* selector, F apply)
{
    auto guard = world_->lock();
    if (answers(*world_, qualified(kDescriptor, selector)))
        apply();
}

void SimDescriptor::setName(const std::string& name) { set("setName:", [&] { record.name = name; }); }
void SimDescriptor::setVendorID(std::uint32_t vendor) { set("setVendorID:", [&] { record.vendor = vendor; }); }
void SimDescriptor::setProductID(std::uint32_t product) { set("setProductID:", [&] { record.product = product; }); }
// setSerialNum and setSerialNumber write the same field under their own selectors, so a world can
// exclude either spelling on its own.
void SimDescriptor::setSerialNum(std::uint32_t serial) { set("setSerialNum:", [&] { record.serial = serial; }); }
void SimDescriptor::setSerialNumber(std::uint32_t serial) { set("setSerialNumber:", [&] { record.serial = serial; }); }

void SimDescriptor::setMaxPixelsWide(std::uint32_t pixels)
{
    set("setMaxPixelsWide:", [&] { record.maxPixelsWide = pixels; });
}

void SimDescriptor::setMaxPixelsHigh(std::uint32_t pixels)
{
    set("setMaxPixelsHigh:", [&] { record.maxPixelsHigh = pixels; });
}

void SimDescriptor::setSizeInMillimeters(double width, double height)
{
    set("setSizeInMillimeters:", [&] {
        record.widthMm = width;
        record.heightMm = height;
    });
}

// These setters still check their selector under the lock, but they store nothing whether or not
// it is answered.
void SimDescriptor::setWhitePoint(double, double) { set("setWhitePoint:", [] { }); }
void SimDescriptor::setRedPrimary(double, double) { set("setRedPrimary:", [] { }); }
void SimDescriptor::setGreenPrimary(double, double) { set("setGreenPrimary:", [] { }); }
void SimDescriptor::setBluePrimary(double, double) { set("setBluePrimary:", [] { }); }
void SimDescriptor::setQueue(CallbackQueue) { set("setQueue:", [] { }); }

} // namespace vantile::platform::sim::virtualsim
