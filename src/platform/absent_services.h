/*
 * Implements each platform service interface with answers meaning the feature is missing:
 * kNotImplemented or i2cstatus::kNoDevice status codes, zero or false answers, empty Values, null
 * objects and outputs left unwritten. The only state is the wake-observer counter in
 * NoSystemEvents and the sentence that NoCapture hands back. NoCapture alone answers through a
 * queued call on the main thread instead of returning at once.
 */
#pragma once

#include "platform/display_services.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <string>

// Services a real platform does not have: each answers that the feature is absent, the way the
// product handles a missing private name.
namespace vantile::platform::absent {

class NoModeTable final : public WindowServerModes {
public:
    // The count output is never written, so the caller's initial value stands.
    void numberOfModes(DisplayID, std::int32_t*) override { }
    // Nothing is written into the caller's buffer.
    void modeDescription(DisplayID, std::int32_t, std::uint8_t*, std::int32_t) override { }
    std::int32_t currentModeNumber(DisplayID, std::int32_t*) override { return kNotImplemented; }
    std::int32_t configureMode(ConfigRef, DisplayID, std::int32_t) override { return kNotImplemented; }
};

class NoFramebuffers final : public FramebufferI2C {
public:
    // Every framebuffer and I2C call fails with kNoDevice, so no bus is ever found or opened.
    std::int32_t listFramebuffers(ServiceRef*) override { return i2cstatus::kNoDevice; }
    // ServiceRef::None ends any walk over the framebuffers.
    ServiceRef nextFramebuffer(ServiceRef) override { return ServiceRef::None; }
    void release(ServiceRef) override { }
    // std::monostate is the empty Value, so a property lookup finds nothing.
    Value displayInfo(ServiceRef, const std::string&) override { return std::monostate{}; }
    std::int32_t busCount(ServiceRef, std::uint32_t*) override { return i2cstatus::kNoDevice; }
    std::int32_t copyBusInterface(ServiceRef, std::uint32_t, ServiceRef*) override { return i2cstatus::kNoDevice; }
    Value interfaceProperty(ServiceRef, const std::string&) override { return std::monostate{}; }
    std::int32_t openConnection(ServiceRef, I2CConnectionRef*) override { return i2cstatus::kNoDevice; }
    std::int32_t sendRequest(I2CConnectionRef, I2CRequest&) override { return i2cstatus::kNoDevice; }
    void closeConnection(I2CConnectionRef) override { }
};

class NoBacklight final : public BacklightService {
public:
    // Both answer kNotImplemented, which is not the 0 that BacklightService counts as success, so
    // no level is ever read or set.
    std::int32_t brightness(DisplayID, float*) override { return kNotImplemented; }
    std::int32_t setBrightness(DisplayID, float) override { return kNotImplemented; }
};

class NoSystemEvents final : public SystemEvents {
public:
    // Hands out distinct nonzero tokens, although no callback is kept and none is ever called.
    std::uint64_t addWakeObserver(Callback) override { return ++next_; }
    void removeWakeObserver(std::uint64_t) override { }

private:
    std::uint64_t next_ = 0;
};

class NoTransferTables final : public TransferTables {
public:
    // A capacity of 0 is below the 2 entries that QuartzCurves::reading() requires, so reading
    // fails before read() is ever called.
    std::uint32_t capacity(DisplayID) override { return 0; }
    std::int32_t read(DisplayID, std::uint32_t, float*, float*, float*, std::uint32_t*) override
    {
        return kNotImplemented;
    }
    std::int32_t install(DisplayID, std::uint32_t, const float*, const float*, const float*) override
    {
        return kNotImplemented;
    }
};

class NoHDR final : public HDRSwitch {
public:
    // A support answer of 0 and a state of -1 are what NativeHDR's callers take as no switch and
    // no answer.
    std::int32_t supportsHDR(DisplayID) override { return 0; }
    std::int32_t isHDREnabled(DisplayID) override { return -1; }
    std::int32_t setHDREnabled(DisplayID, bool) override { return kNotImplemented; }
};

class NoVirtualDisplays final : public VirtualDisplayClasses {
public:
    bool classExists(const std::string&) override { return false; }
    bool instancesRespond(const std::string&, const std::string&) override { return false; }
    // Every factory returns null, so nothing virtual can be built.
    std::unique_ptr<VirtualDescriptor> makeDescriptor() override { return nullptr; }
    std::unique_ptr<VirtualSettings> makeSettings() override { return nullptr; }
    std::shared_ptr<VirtualMode> makeMode(std::uint32_t, std::uint32_t, double) override { return nullptr; }
    std::unique_ptr<VirtualDisplayObject> makeDisplay(const VirtualDescriptor&) override { return nullptr; }
};

// No capture: asking for the content answers `sentence`, on a later turn of the main thread.
class NoCapture final : public ScreenCapture {
public:
    explicit NoCapture(std::string sentence) : sentence_(std::move(sentence)) { }
    // Access is always granted, so the failure a caller sees comes from shareableContent with the
    // sentence, not from a permission refusal.
    bool preflightAccess() override { return true; }
    bool requestAccess() override { return true; }
    void shareableContent(bool, bool, ContentHandler done) override
    {
        // Without a QCoreApplication nothing is queued, and done is never called.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [done, error = CaptureError{kNotImplemented, sentence_}] { done(std::nullopt, error); },
                Qt::QueuedConnection);
    }
    // No stream is made.
    std::shared_ptr<CaptureStream> makeStream(const CaptureFilter&, const CaptureConfiguration&, StopHandler) override
    {
        return nullptr;
    }

private:
    const std::string sentence_;
};

} // namespace vantile::platform::absent
