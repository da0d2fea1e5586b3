/*
 * Serves framebuffers and their I2C buses from a shared snapshot of connected DRM connectors,
 * handing out every object as a number from one counter and keeping it in a table guarded by
 * lock_. A caller lists framebuffers, steps through them, copies a bus interface, opens a
 * connection and sends requests, then closes it and releases the other handles. Device calls go
 * through calls_ outside the lock. A bus that rejects I2C_RDWR is remembered and later uses plain
 * reads and writes, and open failures from permissions or a missing node are recorded once per
 * device.
 */
#include "platform/linuxhw/i2c_framebuffers.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace vantile::platform::linuxhw {

std::int32_t statusForErrno(int error)
{
    // Callers pass the positive errno, negating what the device calls return; zero is the only
    // input that maps to success.
    switch (error) {
    case 0:
        return i2cstatus::kSuccess;
    case ENXIO:
    case EREMOTEIO:
        return i2cstatus::kNotResponding;
    case ENODEV:
        return i2cstatus::kNoDevice;
    case EINVAL:
        return i2cstatus::kBadArgument;
    default:
        return i2cstatus::kError;
    }
}

LinuxFramebufferI2C::LinuxFramebufferI2C() : LinuxFramebufferI2C(Roots {}, std::make_shared<SystemI2CDeviceCalls>()) { }

LinuxFramebufferI2C::LinuxFramebufferI2C(Roots roots, std::shared_ptr<I2CDeviceCalls> calls)
    : roots_(std::move(roots)), calls_(std::move(calls))
{
}

LinuxFramebufferI2C::~LinuxFramebufferI2C()
{
    // Connections left open are closed here, with close failures ignored; the other tables simply
    // drop.
    for (const auto& [ref, c] : connections_)
        calls_->close(c.fd);
}

// Callers hold lock_. The counter skips zero when it wraps, so 0xFFFFFFFF is followed by 1; all
// four tables share this number space.
std::uint32_t LinuxFramebufferI2C::newRef()
{
    std::uint32_t ref = nextRef_++;
    if (nextRef_ == 0)
        nextRef_ = 1;
    return ref;
}

std::int32_t LinuxFramebufferI2C::listFramebuffers(ServiceRef* iterator)
{
    if (!iterator)
        return i2cstatus::kBadArgument;
    // Read afresh for every search: a monitor can be plugged in or out at any time.
    auto list = std::make_shared<const std::vector<DrmConnector>>(connectedConnectors(roots_.sysfs));
    // The sysfs scan runs before the lock is taken, and the iterator and every framebuffer taken
    // from it share the snapshot rather than copy it.
    std::lock_guard guard(lock_);
    const std::uint32_t ref = newRef();
    iterators_[ref] = {std::move(list)};
    *iterator = ServiceRef(ref);
    return i2cstatus::kSuccess;
}

// Each call makes a new framebuffer handle for the iterator's position and advances it; the
// framebuffer holds its own share of the snapshot, so it outlives a released iterator.
ServiceRef LinuxFramebufferI2C::nextFramebuffer(ServiceRef iterator)
{
    std::lock_guard guard(lock_);
    auto it = iterators_.find(std::uint32_t(iterator));
    if (it == iterators_.end() || it->second.next >= it->second.list->size())
        return ServiceRef::None;
    const std::uint32_t ref = newRef();
    framebuffers_[ref] = {it->second.list, it->second.next++};
    return ServiceRef(ref);
}

// Erases the number from whichever table holds it, does nothing for an unknown number, and leaves
// connections to closeConnection.
void LinuxFramebufferI2C::release(ServiceRef object)
{
    std::lock_guard guard(lock_);
    const auto ref = std::uint32_t(object);
    iterators_.erase(ref);
    framebuffers_.erase(ref);
    interfaces_.erase(ref);
}

Value LinuxFramebufferI2C::displayInfo(ServiceRef framebuffer, const std::string& key)
{
    std::lock_guard guard(lock_);
    auto it = framebuffers_.find(std::uint32_t(framebuffer));
    // Only the EDID key is answered, and an empty EDID counts as absent, so the answer is
    // monostate rather than an empty byte string.
    if (it == framebuffers_.end() || key != i2ckey::kDisplayEDID || it->second.connector().edid.empty())
        return std::monostate {};
    return it->second.connector().edid;
}

std::int32_t LinuxFramebufferI2C::busCount(ServiceRef framebuffer, std::uint32_t* count)
{
    std::lock_guard guard(lock_);
    auto it = framebuffers_.find(std::uint32_t(framebuffer));
    if (it == framebuffers_.end() || !count)
        return i2cstatus::kBadArgument;
    *count = it->second.connector().bus ? 1 : 0;
    return i2cstatus::kSuccess;
}

std::int32_t LinuxFramebufferI2C::copyBusInterface(ServiceRef framebuffer, std::uint32_t bus, ServiceRef* interface)
{
    std::lock_guard guard(lock_);
    auto it = framebuffers_.find(std::uint32_t(framebuffer));
    // Only bus index 0 exists; every failure, a null output included, reports kNoDevice.
    if (it == framebuffers_.end() || !interface || bus != 0 || !it->second.connector().bus)
        return i2cstatus::kNoDevice;
    const std::uint32_t ref = newRef();
    // The bus number and connector name are copied, so the interface keeps working after its
    // framebuffer is released.
    interfaces_[ref] = {*it->second.connector().bus, it->second.connector().connector};
    *interface = ServiceRef(ref);
    return i2cstatus::kSuccess;
}

Value LinuxFramebufferI2C::interfaceProperty(ServiceRef interface, const std::string& key)
{
    std::lock_guard guard(lock_);
    if (!interfaces_.contains(std::uint32_t(interface)) || key != i2ckey::kTransactionTypes)
        return std::monostate {};
    return kTransactionTypes;
}

std::int32_t LinuxFramebufferI2C::openConnection(ServiceRef interface, I2CConnectionRef* connection)
{
    Interface bus;
    {
        std::lock_guard guard(lock_);
        auto it = interfaces_.find(std::uint32_t(interface));
        if (it == interfaces_.end() || !connection)
            return i2cstatus::kBadArgument;
        // The interface is copied under the lock and the device opened without it; with the
        // default roots, bus 5 opens /dev/i2c-5.
        bus = it->second;
    }
    // The path is built from the bus number alone, never from text found in sysfs.
    const std::string device = (roots_.dev / ("i2c-" + std::to_string(bus.bus))).string();
    const int fd = calls_->open(device);
    // Permission and missing-node failures are recorded for takeAccessProblems and both report
    // kNotPermitted; other errors map through statusForErrno.
    if (fd == -EACCES || fd == -EPERM) {
        noteProblem({device, bus.connector, I2CAccessProblem::Cause::NoPermission});
        return i2cstatus::kNotPermitted;
    }
    if (fd == -ENOENT) {
        // The bus is there (its connector names it) but its device node is not.
        noteProblem({device, bus.connector, I2CAccessProblem::Cause::NoDeviceNode});
        return i2cstatus::kNotPermitted;
    }
    if (fd < 0)
        return statusForErrno(-fd);
    std::lock_guard guard(lock_);
    const std::uint32_t ref = newRef();
    connections_[ref] = {fd, bus.bus};
    *connection = I2CConnectionRef(ref);
    return i2cstatus::kSuccess;
}

// The entry is removed under the lock and closed after it; an unknown or already closed connection
// is ignored, so each descriptor is closed once.
void LinuxFramebufferI2C::closeConnection(I2CConnectionRef connection)
{
    int fd = -1;
    {
        std::lock_guard guard(lock_);
        auto it = connections_.find(std::uint32_t(connection));
        if (it == connections_.end())
            return;
        fd = it->second.fd;
        connections_.erase(it);
    }
    calls_->close(fd);
}

// Takes lock_ itself, so callers must not hold it.
bool LinuxFramebufferI2C::plainTransfers(unsigned bus)
{
    std::lock_guard guard(lock_);
    return plainBuses_.contains(bus);
}

std::int32_t LinuxFramebufferI2C::sendRequest(I2CConnectionRef connection, I2CRequest& request)
{
    Connection c;
    {
        std::lock_guard guard(lock_);
        auto it = connections_.find(std::uint32_t(connection));
        if (it == connections_.end())
            return i2cstatus::kBadArgument;
        c = it->second;
    }
    // A direction counts only with both a transaction type and a byte count; kLongest is the
    // largest i2c_msg length, 65535, so a 70000-byte reply is rejected.
    const bool sends = request.sendTransactionType != i2ctype::kNone && request.sendBytes > 0;
    const bool reads = request.replyTransactionType != i2ctype::kNone && request.replyBytes > 0;
    constexpr std::uint32_t kLongest = std::numeric_limits<decltype(i2c_msg::len)>::max();
    if ((!sends && !reads) || (sends && (!request.sendBuffer || request.sendBytes > kLongest))
        || (reads && (!request.replyBuffer || request.replyBytes > kLongest)))
        return i2cstatus::kBadArgument;
    // Zeroing the unused direction's count lets the transfer helpers decide by count alone.
    if (!sends)
        request.sendBytes = 0;
    if (!reads)
        request.replyBytes = 0;

    // An unsupported answer leaves the counts untouched, so the same request goes on to the plain
    // path and the bus stays marked. The return is kSuccess whenever a transfer was tried; its
    // outcome is in request.result.
    if (!plainTransfers(c.bus)) {
        bool unsupported = false;
        request.result = transferMessages(c.fd, request, unsupported);
        if (!unsupported)
            return i2cstatus::kSuccess;
        std::lock_guard guard(lock_);
        plainBuses_.insert(c.bus);
    }
    request.result = transferPlainly(c.fd, request);
    return i2cstatus::kSuccess;
}

// One I2C_RDWR: the write, the read, or the write and then the read after a repeated start.
std::int32_t LinuxFramebufferI2C::transferMessages(int fd, I2CRequest& request, bool& unsupported)
{
    // Addresses are shifted right once before use: 0x6E becomes 0x37 in the kernel message.
    const bool sends = request.sendBytes > 0;
    const bool reads = request.replyBytes > 0;
    Bytes sent;
    i2c_msg messages[2] = {};
    std::uint32_t count = 0;
    if (sends) {
        // The kernel's message takes a writable buffer; ours is not.
        sent.assign(request.sendBuffer, request.sendBuffer + request.sendBytes);
        messages[count++] = {std::uint16_t(request.sendAddress >> 1), 0, std::uint16_t(sent.size()), sent.data()};
    }
    if (reads)
        messages[count++] = {std::uint16_t(request.replyAddress >> 1), I2C_M_RD, std::uint16_t(request.replyBytes),
                             request.replyBuffer};
    i2c_rdwr_ioctl_data data {messages, count};
    const int moved = calls_->transfer(fd, data);
    // The counts are left as they were so the caller can resend the request plainly.
    if (moved == -EOPNOTSUPP || moved == -ENOTTY) {
        unsupported = true;
        return i2cstatus::kError;
    }
    if (moved == int(count))
        return i2cstatus::kSuccess;
    // Anything short of all messages reports both counts as zero, and a short positive count
    // becomes kError.
    request.sendBytes = 0;
    request.replyBytes = 0;
    return moved < 0 ? statusForErrno(-moved) : i2cstatus::kError;
}

// The same as a plain write and a plain read, each at its own address.
std::int32_t LinuxFramebufferI2C::transferPlainly(int fd, I2CRequest& request)
{
    // Counts are zeroed first and then set to what actually moved, so an early failure reports
    // nothing transferred.
    const std::uint32_t toSend = request.sendBytes;
    const std::uint32_t toRead = request.replyBytes;
    request.sendBytes = 0;
    request.replyBytes = 0;
    if (toSend > 0) {
        int addressed = calls_->setAddress(fd, std::uint16_t(request.sendAddress >> 1));
        if (addressed < 0)
            return statusForErrno(-addressed);
        const long written = calls_->write(fd, request.sendBuffer, toSend);
        if (written < 0)
            return statusForErrno(int(-written));
        request.sendBytes = std::uint32_t(written);
        if (request.sendBytes != toSend)
            return i2cstatus::kError;
    }
    if (toRead > 0) {
        // The address is set again only when it differs or no write came first: send 0x6E and
        // reply 0x6F both shift to 0x37, so one ioctl serves both.
        if (toSend == 0 || (request.replyAddress >> 1) != (request.sendAddress >> 1)) {
            int addressed = calls_->setAddress(fd, std::uint16_t(request.replyAddress >> 1));
            if (addressed < 0)
                return statusForErrno(-addressed);
        }
        const long got = calls_->read(fd, request.replyBuffer, toRead);
        if (got < 0)
            return statusForErrno(int(-got));
        // A short read is reported by its count; the caller judges it.
        request.replyBytes = std::uint32_t(got);
    }
    return i2cstatus::kSuccess;
}

void LinuxFramebufferI2C::noteProblem(I2CAccessProblem problem)
{
    std::lock_guard guard(lock_);
    // Keyed by device path alone: the first problem per device is kept and later ones, whatever
    // their cause, are dropped for the object's life.
    if (told_.insert(problem.device).second)
        problems_.push_back(std::move(problem));
}

std::vector<I2CAccessProblem> LinuxFramebufferI2C::takeAccessProblems()
{
    std::lock_guard guard(lock_);
    return std::exchange(problems_, {});
}

} // namespace vantile::platform::linuxhw
