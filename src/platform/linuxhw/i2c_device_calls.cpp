#include "platform/linuxhw/i2c_device_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vantile::platform::linuxhw {
namespace {

// A call's result, or the negative errno it failed with; interrupted calls are made again.
template <typename Call>
auto retrying(Call call)
{
    for (;;) {
        auto result = call();
        if (result >= 0)
            return result;
        if (errno != EINTR)
            return decltype(result)(-errno);
    }
}

} // namespace

int SystemI2CDeviceCalls::open(const std::string& path)
{
    return retrying([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); });
}

int SystemI2CDeviceCalls::close(int fd)
{
    // Not repeated on EINTR: the descriptor is gone either way on Linux.
    return ::close(fd) == 0 ? 0 : -errno;
}

int SystemI2CDeviceCalls::transfer(int fd, i2c_rdwr_ioctl_data& data)
{
    return retrying([&] { return ::ioctl(fd, I2C_RDWR, &data); });
}

int SystemI2CDeviceCalls::setAddress(int fd, std::uint16_t address)
{
    return retrying([&] { return ::ioctl(fd, I2C_SLAVE, static_cast<unsigned long>(address)); });
}

long SystemI2CDeviceCalls::read(int fd, std::uint8_t* buffer, std::size_t count)
{
    return retrying([&] { return long(::read(fd, buffer, count)); });
}

long SystemI2CDeviceCalls::write(int fd, const std::uint8_t* buffer, std::size_t count)
{
    return retrying([&] { return long(::write(fd, buffer, count)); });
}

} // namespace vantile::platform::linuxhw
