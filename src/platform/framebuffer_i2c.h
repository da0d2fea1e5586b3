#pragma once

#include "platform/value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vantile::platform {

// A registry object the framebuffer services hand out (an iterator, a framebuffer, an I2C
// interface); 0 is none. Every one handed out is released exactly once.
enum class ServiceRef : std::uint32_t { None = 0 };
// An open I2C connection; 0 is none. Every one opened is closed exactly once.
enum class I2CConnectionRef : std::uint32_t { None = 0 };

// Status codes of the framebuffer and I2C calls (0 is success).
namespace i2cstatus {
constexpr std::int32_t kSuccess = 0;
constexpr std::int32_t kError = std::int32_t(0xE00002BC);
constexpr std::int32_t kBadArgument = std::int32_t(0xE00002C2);
constexpr std::int32_t kNoDevice = std::int32_t(0xE00002C0);
constexpr std::int32_t kNotResponding = std::int32_t(0xE00002ED);
// The bus exists but this user may not open it (or its device node is missing).
constexpr std::int32_t kNotPermitted = std::int32_t(0xE00002E2);
} // namespace i2cstatus

// Transaction types of an I2C request.
namespace i2ctype {
constexpr std::uint32_t kNone = 0;
constexpr std::uint32_t kSimple = 1;
constexpr std::uint32_t kDDCReply = 2;
// Bit of an interface's transaction-types property that says it can read DDC/CI replies.
constexpr std::uint32_t kDDCReplySupportBit = 1u << kDDCReply;
} // namespace i2ctype

// Keys the product reads from the framebuffer services.
namespace i2ckey {
constexpr const char* kDisplayEDID = "IODisplayEDID";
constexpr const char* kTransactionTypes = "IOI2CTransactionTypes";
} // namespace i2ckey

// One request on an I2C connection. The call's own status and the request's `result` are
// reported separately; on return the two counts hold the bytes actually sent and received,
// which a faulty bus may report larger than the buffers, so callers clamp them.
struct I2CRequest {
    std::uint32_t sendTransactionType = i2ctype::kNone;
    std::uint32_t sendAddress = 0;
    std::uint32_t sendSubAddress = 0;
    const std::uint8_t* sendBuffer = nullptr;
    std::uint32_t sendBytes = 0;

    std::uint32_t replyTransactionType = i2ctype::kNone;
    std::uint32_t replyAddress = 0;
    std::uint32_t replySubAddress = 0;
    std::uint8_t* replyBuffer = nullptr;
    std::uint32_t replyBytes = 0;

    std::int32_t result = 0;
};

// A display's bus that exists but could not be opened: its device, the connector it serves and
// what the person can do about it.
struct I2CAccessProblem {
    enum class Cause {
        NoPermission, // the device node is there, but not for this user
        NoDeviceNode, // the kernel's i2c-dev module is not loaded
    };
    std::string device;    // "/dev/i2c-5"
    std::string connector; // "DP-1"
    Cause cause = Cause::NoPermission;
    bool operator==(const I2CAccessProblem&) const = default;
};

// The framebuffers of the machine and the I2C buses of the displays attached to them.
class FramebufferI2C {
public:
    virtual ~FramebufferI2C() = default;

    // Lists the framebuffers in order; on success `iterator` is set and must be released.
    virtual std::int32_t listFramebuffers(ServiceRef* iterator) = 0;
    // The next framebuffer of the listing (to be released), or None at the end.
    virtual ServiceRef nextFramebuffer(ServiceRef iterator) = 0;
    virtual void release(ServiceRef object) = 0;

    // One value of the framebuffer's display information; missing when it has none.
    virtual Value displayInfo(ServiceRef framebuffer, const std::string& key) = 0;
    virtual std::int32_t busCount(ServiceRef framebuffer, std::uint32_t* count) = 0;
    // On success `interface` is set and must be released.
    virtual std::int32_t copyBusInterface(ServiceRef framebuffer, std::uint32_t bus, ServiceRef* interface) = 0;
    virtual Value interfaceProperty(ServiceRef interface, const std::string& key) = 0;

    // On success `connection` may still be None; a connection that is set must be closed.
    virtual std::int32_t openConnection(ServiceRef interface, I2CConnectionRef* connection) = 0;
    virtual std::int32_t sendRequest(I2CConnectionRef connection, I2CRequest& request) = 0;
    virtual void closeConnection(I2CConnectionRef connection) = 0;

    // Buses found since the last call that could not be opened, each device once per process;
    // safe from any thread.
    virtual std::vector<I2CAccessProblem> takeAccessProblems() { return {}; }
};

// Owns one service reference and releases it once.
class OwnedService {
public:
    OwnedService() = default;
    OwnedService(FramebufferI2C& io, ServiceRef ref) : io_(&io), ref_(ref) { }
    ~OwnedService() { reset(); }
    OwnedService(OwnedService&& other) noexcept : io_(other.io_), ref_(std::exchange(other.ref_, ServiceRef::None)) { }
    OwnedService& operator=(OwnedService&& other) noexcept
    {
        if (this != &other) {
            reset();
            io_ = other.io_;
            ref_ = std::exchange(other.ref_, ServiceRef::None);
        }
        return *this;
    }
    OwnedService(const OwnedService&) = delete;
    OwnedService& operator=(const OwnedService&) = delete;

    ServiceRef get() const { return ref_; }
    explicit operator bool() const { return ref_ != ServiceRef::None; }
    void reset()
    {
        if (ref_ != ServiceRef::None && io_)
            io_->release(std::exchange(ref_, ServiceRef::None));
    }

private:
    FramebufferI2C* io_ = nullptr;
    ServiceRef ref_ = ServiceRef::None;
};

// Owns one open I2C connection and closes it once.
class OwnedConnection {
public:
    OwnedConnection() = default;
    OwnedConnection(FramebufferI2C& io, I2CConnectionRef ref) : io_(&io), ref_(ref) { }
    ~OwnedConnection() { reset(); }
    OwnedConnection(OwnedConnection&& other) noexcept
        : io_(other.io_), ref_(std::exchange(other.ref_, I2CConnectionRef::None))
    {
    }
    OwnedConnection& operator=(OwnedConnection&& other) noexcept
    {
        if (this != &other) {
            reset();
            io_ = other.io_;
            ref_ = std::exchange(other.ref_, I2CConnectionRef::None);
        }
        return *this;
    }
    OwnedConnection(const OwnedConnection&) = delete;
    OwnedConnection& operator=(const OwnedConnection&) = delete;

    I2CConnectionRef get() const { return ref_; }
    FramebufferI2C* io() const { return io_; }
    explicit operator bool() const { return ref_ != I2CConnectionRef::None; }
    void reset()
    {
        if (ref_ != I2CConnectionRef::None && io_)
            io_->closeConnection(std::exchange(ref_, I2CConnectionRef::None));
    }

private:
    FramebufferI2C* io_ = nullptr;
    I2CConnectionRef ref_ = I2CConnectionRef::None;
};

} // namespace vantile::platform
