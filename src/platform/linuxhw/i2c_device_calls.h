#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct i2c_rdwr_ioctl_data;

namespace vantile::platform::linuxhw {

// The system calls the I2C adapter makes on /dev/i2c-N, so that tests can put an emulated
// monitor behind a device of their own. Each answers like the call it stands for, except that
// a failure is the negative errno instead of -1.
class I2CDeviceCalls {
public:
    virtual ~I2CDeviceCalls() = default;
    // open(path, O_RDWR | O_CLOEXEC): a descriptor.
    virtual int open(const std::string& path) = 0;
    virtual int close(int fd) = 0;
    // ioctl(fd, I2C_RDWR, data): the number of messages moved.
    virtual int transfer(int fd, i2c_rdwr_ioctl_data& data) = 0;
    // ioctl(fd, I2C_SLAVE, address): the 7-bit address of the plain reads and writes after it.
    virtual int setAddress(int fd, std::uint16_t address) = 0;
    virtual long read(int fd, std::uint8_t* buffer, std::size_t count) = 0;
    virtual long write(int fd, const std::uint8_t* buffer, std::size_t count) = 0;
};

// The real calls.
class SystemI2CDeviceCalls final : public I2CDeviceCalls {
public:
    int open(const std::string& path) override;
    int close(int fd) override;
    int transfer(int fd, i2c_rdwr_ioctl_data& data) override;
    int setAddress(int fd, std::uint16_t address) override;
    long read(int fd, std::uint8_t* buffer, std::size_t count) override;
    long write(int fd, const std::uint8_t* buffer, std::size_t count) override;
};

} // namespace vantile::platform::linuxhw
