#pragma once

#include "platform/framebuffer_i2c.h"
#include "platform/sim/emulated_monitor.h"
#include "platform/sim/world.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vantile::platform::sim {

// The framebuffers of a world and the emulated monitors on their buses.
//
// Calls enter the world as "i2cFramebuffers", "i2cDisplayInfo", "i2cBusCount",
// "i2cCopyInterface", "i2cOpen", "i2cRequest", "i2cClose" and "i2cRelease", so a test can fail
// them (`World::failCall`) or change the world before one (`World::beforeCall`). A code
// injected into "i2cOpen" is answered as the call's status; an injected 0 opens nothing.
// A failed "i2cRequest" moves no bytes.
class SimFramebufferI2C final : public FramebufferI2C {
public:
    explicit SimFramebufferI2C(World& world) : world_(world) { }

    std::int32_t listFramebuffers(ServiceRef* iterator) override;
    ServiceRef nextFramebuffer(ServiceRef iterator) override;
    void release(ServiceRef object) override;
    Value displayInfo(ServiceRef framebuffer, const std::string& key) override;
    std::int32_t busCount(ServiceRef framebuffer, std::uint32_t* count) override;
    std::int32_t copyBusInterface(ServiceRef framebuffer, std::uint32_t bus, ServiceRef* interface) override;
    Value interfaceProperty(ServiceRef interface, const std::string& key) override;
    std::int32_t openConnection(ServiceRef interface, I2CConnectionRef* connection) override;
    std::int32_t sendRequest(I2CConnectionRef connection, I2CRequest& request) override;
    void closeConnection(I2CConnectionRef connection) override;

    // Every transaction on every bus, in order, with its world time.
    std::vector<TranscriptLine> transcript();
    void clearTranscript();
    // References handed out and not yet released or closed.
    std::size_t outstanding();
    // Releases and closes of references that were not outstanding.
    int misuses();

private:
    enum class Kind { Iterator, Framebuffer, Interface, Connection };
    struct Object {
        Kind kind;
        std::size_t framebuffer = 0;
        std::size_t bus = 0;
        std::size_t next = 0;  // iterator position
        std::size_t count = 0; // framebuffers listed by an iterator
    };

    std::uint32_t add(Object object);
    const Object* find(std::uint32_t ref, Kind kind) const;
    const SimFramebuffer* framebuffer(std::size_t index);
    bool driven(const SimFramebuffer& fb); // its display, if any, is online
    void note(const Object& o, std::string text);

    World& world_;
    std::map<std::uint32_t, Object> objects_;
    std::uint32_t nextRef_ = 1;
    std::map<std::pair<std::size_t, std::size_t>, MonitorSession> sessions_;
    std::vector<TranscriptLine> transcript_;
    int misuses_ = 0;
};

} // namespace vantile::platform::sim
