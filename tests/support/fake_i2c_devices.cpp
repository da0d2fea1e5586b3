/*
 * Fakes the kernel's I2C character devices and a sysfs connector layout for tests of the Linux I2C
 * adapter. Each bus number maps to a Node holding an optional emulated monitor, its session state,
 * a transcript and an optional open refusal. open() hands out descriptors from 100 upward, each
 * tied to a bus. transfer(), write() and read() each turn their call into one I2CRequest that
 * answer() passes to the monitor. Errors return as negated errno values. One mutex guards all
 * state and is taken by every public method, directly or through transcript(); answer() and
 * injected() expect it already held.
 */
#include "support/fake_i2c_devices.h"

#include "support/temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace vantile::test {

namespace fs = std::filesystem;
using platform::I2CRequest;
namespace i2ctype = platform::i2ctype;
namespace i2cstatus = platform::i2cstatus;

// Writes status and edid files, an empty edid when none is given, a ddc link into devices/i2c-N
// and empty i2c-N folders for the aux children. create_symlink throws if the link already exists,
// so each connector is added once.
void addConnector(const fs::path& sysfs, const FakeConnector& c)
{
    const fs::path folder = sysfs / "class" / "drm" / c.name;
    fs::create_directories(folder);
    writeFile(folder / "status", c.status + "\n");
    const platform::Bytes edid = c.edid.value_or(platform::Bytes {});
    writeFile(folder / "edid", std::string(edid.begin(), edid.end()));
    if (c.ddc) {
        // As in sysfs: a link to the adapter's device folder elsewhere in the tree.
        const fs::path adapter = sysfs / "devices" / ("i2c-" + std::to_string(*c.ddc));
        fs::create_directories(adapter);
        fs::create_symlink(adapter, folder / "ddc");
    }
    for (unsigned bus : c.auxChildren)
        fs::create_directories(folder / ("i2c-" + std::to_string(bus)));
}

// nodes_[bus] creates the node on first use, so attaching with no monitor still makes
// /dev/i2c-<bus> openable.
void FakeI2CDevices::attach(unsigned bus, std::optional<sim::SimMonitor> monitor)
{
    std::lock_guard guard(lock_);
    nodes_[bus].monitor = std::move(monitor);
}

void FakeI2CDevices::refuseOpen(unsigned bus, int error)
{
    std::lock_guard guard(lock_);
    nodes_[bus].refusal = error;
}

// A negative `times` keeps the failure going until it is changed, because injected() only counts
// positive values down; a count of 0 ends it.
void FakeI2CDevices::failTransfers(int error, int times)
{
    std::lock_guard guard(lock_);
    failure_ = error;
    failures_ = times;
}

std::vector<std::string> FakeI2CDevices::opened()
{
    std::lock_guard guard(lock_);
    return opened_;
}

int FakeI2CDevices::openDescriptors()
{
    std::lock_guard guard(lock_);
    return int(open_.size());
}

int FakeI2CDevices::rdwrCalls()
{
    std::lock_guard guard(lock_);
    return rdwrCalls_;
}

std::vector<std::string> FakeI2CDevices::transcript(unsigned bus)
{
    std::lock_guard guard(lock_);
    return nodes_[bus].transcript;
}

// Takes no lock itself, because transcript() does and the mutex is not recursive. For code 0x10
// the prefix is "W 6E 51 84 03 10 ". Lines that carry a parenthesis are not counted.
int FakeI2CDevices::setRequests(unsigned bus, std::uint8_t code)
{
    // "W 6E 51 84 03 <code> ..." is a Set VCP Feature.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "W 6E 51 84 03 %02X ", code);
    int n = 0;
    for (const std::string& line : transcript(bus))
        n += line.rfind(prefix, 0) == 0 && line.find('(') == std::string::npos;
    return n;
}

// Uses the same steady-clock milliseconds as answer(), so a pending write is judged on the same
// time base.
std::optional<std::uint16_t> FakeI2CDevices::vcpValue(unsigned bus, std::uint8_t code)
{
    std::lock_guard guard(lock_);
    Node& node = nodes_[bus];
    const sim::SimVcp* v = node.monitor ? node.monitor->find(code) : nullptr;
    if (!v)
        return std::nullopt;
    return sim::effectiveValue(*v, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
}

// Every call is recorded, refused ones and unknown paths too. A path matches dev_/i2c-<bus> for
// any node that exists, whether made by attach(), refuseOpen() or any earlier nodes_[bus] lookup.
// A refusal returns its errno negated, for example -EACCES.
int FakeI2CDevices::open(const std::string& path)
{
    std::lock_guard guard(lock_);
    opened_.push_back(path);
    for (auto& [bus, node] : nodes_) {
        if (dev_ / ("i2c-" + std::to_string(bus)) != fs::path(path))
            continue;
        if (node.refusal)
            return -*node.refusal;
        const int fd = nextFd_++;
        // The address stays 0 until setAddress() is called.
        open_[fd] = {bus, 0};
        return fd;
    }
    return -ENOENT;
}

int FakeI2CDevices::close(int fd)
{
    std::lock_guard guard(lock_);
    return open_.erase(fd) ? 0 : -EBADF;
}

// The caller holds lock_. Returns the injected errno and counts one use down.
std::optional<int> FakeI2CDevices::injected()
{
    if (!failure_ || failures_ == 0)
        return std::nullopt;
    if (failures_ > 0)
        --failures_;
    return failure_;
}

// With no monitor the request goes unacknowledged: a NAK line and ENXIO. Otherwise the monitor
// fills in r and may report a Set VCP write, which is applied here. The current value first takes
// in whatever is due by now, then the new value takes effect at once or waits as pending until its
// time. r.result becomes ENXIO or EIO, and a reply or send shorter than asked is also EIO.
int FakeI2CDevices::answer(Node& node, I2CRequest& r)
{
    if (!node.monitor) {
        node.transcript.push_back("NAK");
        return ENXIO;
    }
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // answerRequest may change the counts in r, so the asked counts are kept to spot a short
    // transfer.
    const std::uint32_t wantedReply = r.replyBytes;
    const std::uint32_t wantedSend = r.sendBytes;
    std::string line;
    std::optional<sim::VcpWrite> write = sim::answerRequest(*node.monitor, node.session, r, now, line);
    node.transcript.push_back(line);
    if (write)
        if (sim::SimVcp* v = node.monitor->find(write->code)) {
            v->current = sim::effectiveValue(*v, now);
            v->pending.reset();
            if (write->takesEffectAt <= now) {
                v->current = write->value;
            } else {
                v->pending = write->value;
                v->pendingAt = write->takesEffectAt;
            }
        }
    if (r.result == i2cstatus::kNotResponding)
        return ENXIO;
    if (r.result != i2cstatus::kSuccess || r.replyBytes < wantedReply || r.sendBytes < wantedSend)
        return EIO;
    return 0;
}

// Checks run in this order: unknown descriptor, I2C_RDWR turned off, then an injected failure;
// rdwrCalls_ counts every call, refused ones too. Three shapes are accepted: one write, one read,
// or a write followed by a read; any other is -EINVAL. 7-bit addresses are shifted to 8-bit form,
// with bit 0 set for reads: addr 0x37 gives 0x6E to write and 0x6F to read. Success returns the
// message count.
int FakeI2CDevices::transfer(int fd, i2c_rdwr_ioctl_data& data)
{
    std::lock_guard guard(lock_);
    ++rdwrCalls_;
    auto it = open_.find(fd);
    if (it == open_.end())
        return -EBADF;
    if (!rdwr_)
        return -EOPNOTSUPP;
    if (auto error = injected())
        return -*error;
    const i2c_msg* m = data.msgs;
    I2CRequest r;
    if (data.nmsgs == 1 && !(m[0].flags & I2C_M_RD)) {
        r.sendTransactionType = i2ctype::kSimple;
        r.sendAddress = std::uint32_t(m[0].addr) << 1;
        r.sendBuffer = m[0].buf;
        r.sendBytes = m[0].len;
    } else if (data.nmsgs == 1) {
        r.replyTransactionType = i2ctype::kSimple;
        r.replyAddress = std::uint32_t(m[0].addr) << 1 | 1;
        r.replyBuffer = m[0].buf;
        r.replyBytes = m[0].len;
    } else if (data.nmsgs == 2 && !(m[0].flags & I2C_M_RD) && (m[1].flags & I2C_M_RD)) {
        r.sendTransactionType = i2ctype::kSimple;
        r.sendAddress = std::uint32_t(m[0].addr) << 1;
        r.sendBuffer = m[0].buf;
        r.sendBytes = m[0].len;
        r.replyTransactionType = i2ctype::kSimple;
        r.replyAddress = std::uint32_t(m[1].addr) << 1 | 1;
        r.replyBuffer = m[1].buf;
        r.replyBytes = m[1].len;
    } else {
        return -EINVAL;
    }
    const int error = answer(nodes_[it->second.bus], r);
    return error ? -error : int(data.nmsgs);
}

// Only 7-bit addresses are taken; later reads and writes on this descriptor use the stored one.
int FakeI2CDevices::setAddress(int fd, std::uint16_t address)
{
    std::lock_guard guard(lock_);
    auto it = open_.find(fd);
    if (it == open_.end())
        return -EBADF;
    if (address > 0x7F)
        return -EINVAL;
    it->second.address = address;
    return 0;
}

long FakeI2CDevices::write(int fd, const std::uint8_t* buffer, std::size_t count)
{
    std::lock_guard guard(lock_);
    auto it = open_.find(fd);
    if (it == open_.end())
        return -EBADF;
    if (auto error = injected())
        return -*error;
    // The request points at this local copy, which lives until answer() returns.
    platform::Bytes copy(buffer, buffer + count);
    I2CRequest r;
    r.sendTransactionType = i2ctype::kSimple;
    r.sendAddress = std::uint32_t(it->second.address) << 1;
    r.sendBuffer = copy.data();
    r.sendBytes = std::uint32_t(count);
    const int error = answer(nodes_[it->second.bus], r);
    // Success means answer() found no fewer bytes sent than `count`.
    return error ? -error : long(r.sendBytes);
}

long FakeI2CDevices::read(int fd, std::uint8_t* buffer, std::size_t count)
{
    std::lock_guard guard(lock_);
    auto it = open_.find(fd);
    if (it == open_.end())
        return -EBADF;
    if (auto error = injected())
        return -*error;
    Node& node = nodes_[it->second.bus];
    I2CRequest r;
    // The offset is session state left by an earlier write, and the local copy gives the request a
    // byte to point at.
    std::uint8_t offset = node.session.edidOffset;
    if (it->second.address == 0x50) {
        // An EEPROM read goes on from the offset written before; the monitor answers the two
        // together.
        r.sendTransactionType = i2ctype::kSimple;
        // 0xA0 is 0x50 shifted left by one bit, the write form of the EEPROM address.
        r.sendAddress = 0xA0;
        r.sendBuffer = &offset;
        r.sendBytes = 1;
    }
    r.replyTransactionType = i2ctype::kSimple;
    r.replyAddress = std::uint32_t(it->second.address) << 1 | 1;
    r.replyBuffer = buffer;
    r.replyBytes = std::uint32_t(count);
    const int error = answer(node, r);
    return error ? -error : long(r.replyBytes);
}

} // namespace vantile::test
