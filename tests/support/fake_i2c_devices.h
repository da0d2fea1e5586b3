#pragma once

#include "platform/linuxhw/i2c_device_calls.h"
#include "platform/sim/emulated_monitor.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantile::test {

namespace sim = platform::sim;

// A connector folder of a fake sysfs tree (<root>/class/drm/<name>).
struct FakeConnector {
    std::string name;                     // "card0-DP-1"
    std::string status = "connected";
    std::optional<platform::Bytes> edid;  // none: an empty edid file
    std::optional<unsigned> ddc;          // the bus its "ddc" link names
    std::vector<unsigned> auxChildren;    // i2c-N folders inside it
};
void addConnector(const std::filesystem::path& sysfs, const FakeConnector& connector);

// /dev/i2c-N nodes behind which emulated monitors answer, for the Linux I2C adapter. Opening
// any other path fails as a missing file would. Safe from any thread.
class FakeI2CDevices final : public platform::linuxhw::I2CDeviceCalls {
public:
    explicit FakeI2CDevices(std::filesystem::path dev) : dev_(std::move(dev)) { }

    // A monitor answers on /dev/i2c-<bus>; without one the node exists and nobody acknowledges.
    void attach(unsigned bus, std::optional<sim::SimMonitor> monitor);
    // open() of the bus's node fails with this errno.
    void refuseOpen(unsigned bus, int error);
    // The next `times` transfers (I2C_RDWR, reads and writes) fail with this errno.
    void failTransfers(int error, int times = 1);
    // The driver answers I2C_RDWR as unsupported; plain reads and writes work.
    void withoutRdwr() { std::lock_guard guard(lock_); rdwr_ = false; }

    std::vector<std::string> opened();  // paths in the order opened, refused ones too
    int openDescriptors();
    int rdwrCalls();
    // The monitor's transcript lines ("W 6E ...", "R 6F ...", "E A0 ...").
    std::vector<std::string> transcript(unsigned bus);
    // The Set VCP Feature requests the monitor took for this code.
    int setRequests(unsigned bus, std::uint8_t code);
    std::optional<std::uint16_t> vcpValue(unsigned bus, std::uint8_t code);

    int open(const std::string& path) override;
    int close(int fd) override;
    int transfer(int fd, i2c_rdwr_ioctl_data& data) override;
    int setAddress(int fd, std::uint16_t address) override;
    long read(int fd, std::uint8_t* buffer, std::size_t count) override;
    long write(int fd, const std::uint8_t* buffer, std::size_t count) override;

private:
    struct Node {
        std::optional<sim::SimMonitor> monitor;
        sim::MonitorSession session;
        std::vector<std::string> transcript;
        std::optional<int> refusal;
    };
    struct Open {
        unsigned bus = 0;
        std::uint16_t address = 0;
    };
    // One request to the node's monitor; 0 or the errno the bus answers.
    int answer(Node& node, platform::I2CRequest& request);
    std::optional<int> injected();

    std::filesystem::path dev_;
    std::mutex lock_;
    std::map<unsigned, Node> nodes_;
    std::map<int, Open> open_;
    int nextFd_ = 100;
    bool rdwr_ = true;
    int rdwrCalls_ = 0;
    std::optional<int> failure_;
    int failures_ = 0;
    std::vector<std::string> opened_;
};

} // namespace vantile::test
