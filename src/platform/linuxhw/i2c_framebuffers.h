#pragma once

#include "platform/framebuffer_i2c.h"
#include "platform/linuxhw/drm_connectors.h"
#include "platform/linuxhw/i2c_device_calls.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vantile::platform::linuxhw {

// The status an errno of an I2C transfer stands for: nobody acknowledged (ENXIO, EREMOTEIO),
// the adapter is gone (ENODEV), a malformed request (EINVAL), or a failed transfer (the rest,
// among them EIO, ETIMEDOUT and EBUSY), so the retry and wait rules treat each as they should.
std::int32_t statusForErrno(int error);

// The framebuffers of a Linux machine are its connected DRM connectors, each with the one I2C
// bus of its display, reached through the kernel's i2c-dev interface. Only those buses are ever
// opened: probing any other (a graphics card's own management bus) can hang the hardware.
//
// Transfers go through I2C_RDWR with 7-bit addresses; on a bus whose driver answers that as
// unsupported, through I2C_SLAVE and plain writes and reads. A DDC/CI reply of either
// transaction type is a plain read at the monitor's address.
class LinuxFramebufferI2C final : public FramebufferI2C {
public:
    struct Roots {
        std::filesystem::path sysfs = "/sys";
        std::filesystem::path dev = "/dev";
    };

    LinuxFramebufferI2C();
    LinuxFramebufferI2C(Roots roots, std::shared_ptr<I2CDeviceCalls> calls);
    ~LinuxFramebufferI2C() override;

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
    std::vector<I2CAccessProblem> takeAccessProblems() override;

    // The transaction types every bus offers: none, simple and DDC/CI reply.
    static constexpr double kTransactionTypes = double((1u << i2ctype::kNone) | (1u << i2ctype::kSimple)
                                                       | (1u << i2ctype::kDDCReply));

private:
    using Connectors = std::shared_ptr<const std::vector<DrmConnector>>;
    struct Iterator {
        Connectors list;
        std::size_t next = 0;
    };
    struct Framebuffer {
        Connectors list;
        std::size_t index = 0;
        const DrmConnector& connector() const { return (*list)[index]; }
    };
    struct Interface {
        unsigned bus = 0;
        std::string connector;
    };
    struct Connection {
        int fd = -1;
        unsigned bus = 0;
    };

    std::uint32_t newRef();
    bool plainTransfers(unsigned bus);
    std::int32_t transferMessages(int fd, I2CRequest& request, bool& unsupported);
    std::int32_t transferPlainly(int fd, I2CRequest& request);
    void noteProblem(I2CAccessProblem problem);

    Roots roots_;
    std::shared_ptr<I2CDeviceCalls> calls_;

    std::mutex lock_; // the tables below
    std::uint32_t nextRef_ = 1;
    std::map<std::uint32_t, Iterator> iterators_;
    std::map<std::uint32_t, Framebuffer> framebuffers_;
    std::map<std::uint32_t, Interface> interfaces_;
    std::map<std::uint32_t, Connection> connections_;
    std::set<unsigned> plainBuses_; // buses whose driver does not take I2C_RDWR
    std::set<std::string> told_;    // devices whose access problem was handed out
    std::vector<I2CAccessProblem> problems_;
};

} // namespace vantile::platform::linuxhw
