/*
 * Finds and drives the I2C bus that reaches one external display. openBus walks the framebuffers
 * whose EDID carries the display's vendor, model and serial. It opens each of their buses and
 * keeps the one whose own EDID read matches; a second match gives no bus at all. The resulting
 * OVMonitorBus owns its connection, and OVSendMonitorPacket and OVReadMonitorPacket each run one
 * request on it through exchange. Every public entry point is noexcept and turns an exception into
 * its failure value.
 */
#include "ddc/monitor_bus.h"

#include "ddc/ddc_packets.h"
#include "platform/edid_facts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vantile {
namespace {

using platform::FramebufferI2C;
using platform::I2CRequest;
using platform::OwnedConnection;
using platform::OwnedService;
using platform::ServiceRef;

constexpr std::uint32_t kUnusableSerial = 0xFFFFFFFF;

// The counts a request reported, before they were held to the buffers.
struct ReportedCounts {
    std::uint32_t sent = 0;
    std::uint32_t replied = 0;
};

// One request on the bus's connection. The counts handed on in the request are clamped to the
// buffers; the ones the bus reported are kept in `reported`, for the checks that test them.
bool exchange(const OVMonitorBus& bus, I2CRequest& request, ReportedCounts& reported)
{
    FramebufferI2C* io = bus.connection.io();
    // Without an I2C interface or an open connection, no request is sent.
    if (!io || !bus.connection)
        return false;
    // The buffer sizes are saved first, because sendRequest overwrites the counts with what the
    // bus reports.
    std::uint32_t sendCapacity = request.sendBytes;
    std::uint32_t replyCapacity = request.replyBytes;
    std::int32_t status = io->sendRequest(bus.connection.get(), request);
    // The raw counts are kept before clamping, so a caller can reject a bus that claims more or
    // fewer bytes than were asked for.
    reported = {request.sendBytes, request.replyBytes};
    request.sendBytes = std::min(request.sendBytes, sendCapacity);
    request.replyBytes = std::min(request.replyBytes, replyCapacity);
    // Both the call's status and the request's own result must be kSuccess.
    return status == platform::i2cstatus::kSuccess && request.result == platform::i2cstatus::kSuccess;
}

bool sameIdentity(std::span<const std::uint8_t> edid, const OVMonitorBus& bus)
{
    // Bytes read across a bus count only with their checksum.
    auto id = platform::checkedEdidIdentity(edid);
    // checkedEdidIdentity gives nothing when the checksum fails, so a corrupted block never
    // matches.
    return id && *id == platform::EdidIdentity {bus.vendor, bus.model, bus.serial};
}

// With `denied`, only finds out whether a bus of the display's framebuffers exists but may not
// be opened: nothing is moved on any bus and nothing is returned.
OVMonitorBusPtr openBus(DisplayID display, bool* denied)
{
    platform::Platform& platform = platform::current();
    platform::DisplayServices& displays = platform.displays();
    std::uint32_t vendor = displays.vendorNumber(display);
    std::uint32_t model = displays.modelNumber(display);
    std::uint32_t serial = displays.serialNumber(display);
    // Built-in displays, zero numbers and an all-ones serial are refused, because the bus is found
    // only by matching these three numbers.
    if (displays.isBuiltin(display) || vendor == 0 || model == 0 || serial == 0 || serial == kUnusableSerial)
        return nullptr;
    // Another online display with the same numbers could answer on the matched bus, so the display
    // must be the only one.
    if (!ddc::isUniqueOnline(display, vendor, model, serial))
        return nullptr;
    // Allocation failure gives nullptr instead of throwing.
    OVMonitorBusPtr bus(new (std::nothrow) OVMonitorBus {});
    if (!bus)
        return nullptr;
    bus->display = display;
    bus->vendor = vendor;
    bus->model = model;
    bus->serial = serial;

    FramebufferI2C& io = platform.framebufferI2C();
    ServiceRef iteratorRef = ServiceRef::None;
    // The iterator is wrapped before the status is checked, so it is released even when listing
    // fails.
    std::int32_t listed = io.listFramebuffers(&iteratorRef);
    OwnedService iterator(io, iteratorRef);
    if (listed != platform::i2cstatus::kSuccess || !iterator)
        return nullptr;
    // Each framebuffer is released at the end of its iteration. The loop stops when
    // nextFramebuffer gives a reference that makes OwnedService false.
    while (OwnedService framebuffer {io, io.nextFramebuffer(iterator.get())}) {
        platform::Value edid = io.displayInfo(framebuffer.get(), platform::i2ckey::kDisplayEDID);
        const platform::Bytes* data = platform::asData(edid);
        // The framebuffer must report at least a full base block, and only that block is compared.
        if (!data || data->size() < ddc::kEdidLength
            || !sameIdentity(std::span(*data).first(ddc::kEdidLength), *bus))
            continue;
        std::uint32_t buses = 0;
        // A framebuffer that reports no buses, or whose count cannot be read, is skipped.
        if (io.busCount(framebuffer.get(), &buses) != platform::i2cstatus::kSuccess || buses == 0)
            continue;
        for (std::uint32_t index = 0; index < buses; ++index) {
            ServiceRef interfaceRef = ServiceRef::None;
            std::int32_t copied = io.copyBusInterface(framebuffer.get(), index, &interfaceRef);
            OwnedService interface(io, interfaceRef);
            if (copied != platform::i2cstatus::kSuccess || !interface)
                continue;
            // The reply type is read before the interface is released.
            std::uint32_t replyType =
                ddc::replyTypeFor(io.interfaceProperty(interface.get(), platform::i2ckey::kTransactionTypes));
            platform::I2CConnectionRef connectionRef = platform::I2CConnectionRef::None;
            std::int32_t opened = io.openConnection(interface.get(), &connectionRef);
            OwnedConnection connection(io, connectionRef);
            // Once the connection is opened, only the connection is kept; the interface it came
            // from is released.
            interface.reset();
            // In denied mode, every bus of a matching framebuffer is opened only to record
            // kNotPermitted. Its connection closes at the end of the iteration, and nothing is
            // sent.
            if (denied) {
                *denied = *denied || opened == platform::i2cstatus::kNotPermitted;
                continue;
            }
            if (opened != platform::i2cstatus::kSuccess || !connection)
                continue;
            // The candidate copies the display's numbers so that portMatches can read the EDID
            // over this connection and compare it.
            OVMonitorBus candidate {display, vendor, model, serial, std::move(connection), replyType};
            if (!ddc::portMatches(candidate))
                continue;
            // Two buses answer with this display's EDID: which one is it? Neither is used; the
            // candidate, the record and the services close on the way out.
            if (bus->connection)
                return nullptr;
            // The first bus that passes keeps its connection; later buses are still checked so
            // that a second match can be caught.
            bus->connection = std::move(candidate.connection);
            bus->replyType = replyType;
        }
    }
    // No bus of any framebuffer reached the display.
    if (!bus->connection)
        return nullptr;
    return bus;
}

} // namespace

namespace ddc {

bool isUniqueOnline(DisplayID display, std::uint32_t vendor, std::uint32_t model, std::uint32_t serial)
{
    platform::DisplayServices& displays = platform::current().displays();
    std::uint32_t count = 0;
    // The first call asks only for the count; the second fills a buffer of that size.
    if (displays.onlineDisplays(0, nullptr, &count) != platform::kSuccess || count == 0)
        return false;
    std::vector<DisplayID> ids(count);
    std::uint32_t listed = 0;
    if (displays.onlineDisplays(count, ids.data(), &listed) != platform::kSuccess || listed == 0)
        return false;
    // A reported count larger than the buffer is held to the buffer.
    listed = std::min(listed, count);
    int matches = 0;
    bool isDisplay = false;
    for (std::uint32_t i = 0; i < listed; ++i) {
        DisplayID id = ids[i];
        if (displays.vendorNumber(id) == vendor && displays.modelNumber(id) == model
            && displays.serialNumber(id) == serial) {
            ++matches;
            isDisplay = isDisplay || id == display;
        }
    }
    // Exactly one online display must carry these numbers, and it must be the display asked about.
    if (matches != 1 || !isDisplay)
        return false;
    std::uint32_t again = 0;
    // The count is read a third time; if it changed, the list moved during the scan and the answer
    // is refused.
    return displays.onlineDisplays(0, nullptr, &again) == platform::kSuccess && again == listed;
}

// True when some bus of a matching framebuffer refused to open with kNotPermitted. Any other
// failure, or an exception, gives false.
bool monitorBusDenied(DisplayID display) noexcept
{
    try {
        bool denied = false;
        openBus(display, &denied);
        return denied;
    } catch (...) {
        return false;
    }
}

bool portMatches(const OVMonitorBus& bus)
{
    // A simple write of offset 0 to the EDID address, followed by a read of one base block.
    std::uint8_t offset = 0x00;
    std::uint8_t edid[kEdidLength] = {};
    I2CRequest request;
    request.sendTransactionType = platform::i2ctype::kSimple;
    request.sendAddress = kEdidWriteAddress;
    request.sendBuffer = &offset;
    request.sendBytes = 1;
    request.replyTransactionType = platform::i2ctype::kSimple;
    request.replyAddress = kEdidReadAddress;
    request.replyBuffer = edid;
    request.replyBytes = sizeof edid;
    ReportedCounts reported;
    // The bus must report exactly kEdidLength bytes, so both a short read and an overlong report
    // fail before the identity is compared.
    return exchange(bus, request, reported) && reported.replied == kEdidLength && sameIdentity(edid, bus);
}

std::uint32_t replyTypeFor(const platform::Value& transactionTypes)
{
    // A missing, non-numeric or non-finite property falls back to kSimple.
    const double* number = platform::asNumber(transactionTypes);
    if (!number || !std::isfinite(*number))
        return platform::i2ctype::kSimple;
    // The property is an integer; a negative one is read as its two's-complement bits.
    double whole = std::trunc(*number);
    std::uint64_t bits = 0;
    // The literal is 2 to the 64th, the first value past the uint64 range. Values in [INT64_MIN,
    // 0) go through int64, so -1 gives all bits set. Anything outside both ranges leaves bits at 0
    // and so gives kSimple.
    if (whole >= 0 && whole < 18446744073709551616.0)
        bits = std::uint64_t(whole);
    else if (whole < 0 && whole >= double(std::numeric_limits<std::int64_t>::min()))
        bits = std::uint64_t(std::int64_t(whole));
    return bits & platform::i2ctype::kDDCReplySupportBit ? platform::i2ctype::kDDCReply : platform::i2ctype::kSimple;
}

} // namespace ddc

// An exception while searching gives nullptr, just like no match.
OVMonitorBusPtr OVOpenMonitorBus(DisplayID display) noexcept
{
    try {
        return openBus(display, nullptr);
    } catch (...) {
        return nullptr;
    }
}

// Checks that an open bus still reaches the same monitor. The display must still be the only one
// with its numbers, and the EDID read over the bus must still carry them.
bool OVMonitorBusMatches(const OVMonitorBus& bus) noexcept
{
    try {
        return ddc::isUniqueOnline(bus.display, bus.vendor, bus.model, bus.serial) && ddc::portMatches(bus);
    } catch (...) {
        return false;
    }
}

void OVCloseMonitorBus(OVMonitorBusPtr bus) noexcept
{
    // The record's connection closes with it.
    bus.reset();
}

bool OVSendMonitorPacket(OVMonitorBus& bus, const std::uint8_t* bytes, std::size_t length) noexcept
{
    // A payload may hold up to kMaxPayload bytes; a null pointer is allowed only with length 0.
    if (length > ddc::kMaxPayload || (length > 0 && !bytes))
        return false;
    try {
        // The host address goes in front of the payload, so the packet is one byte longer than the
        // largest payload.
        std::uint8_t packet[ddc::kMaxPayload + 1] = {ddc::kHostAddress};
        if (length > 0)
            std::memcpy(packet + 1, bytes, length);
        I2CRequest request;
        request.sendTransactionType = platform::i2ctype::kSimple;
        request.sendAddress = ddc::kMonitorWriteAddress;
        request.sendBuffer = packet;
        request.sendBytes = std::uint32_t(length + 1);
        ReportedCounts reported;
        // The bus must report the whole packet as sent, host address included.
        return exchange(bus, request, reported) && reported.sent == length + 1;
    } catch (...) {
        return false;
    }
}

std::size_t OVReadMonitorPacket(OVMonitorBus& bus, std::uint8_t* buffer, std::size_t capacity) noexcept
{
    // The capacity must fit the request's 32-bit count.
    if (capacity > std::numeric_limits<std::uint32_t>::max() || (capacity > 0 && !buffer))
        return 0;
    try {
        I2CRequest request;
        request.replyTransactionType = bus.replyType;
        request.replyAddress = ddc::kMonitorReadAddress;
        // The reply is read with the host address as sub-address and the transaction type chosen
        // by replyTypeFor when the bus was opened.
        request.replySubAddress = ddc::kHostAddress;
        request.replyBuffer = buffer;
        request.replyBytes = std::uint32_t(capacity);
        ReportedCounts reported;
        // Returns the reported count held to capacity. Any failure returns 0, which cannot be told
        // apart from an empty reply.
        return exchange(bus, request, reported) ? request.replyBytes : 0;
    } catch (...) {
        return 0;
    }
}

std::optional<platform::Bytes> OVCopyMatchedEDID(DisplayID) noexcept
{
    return std::nullopt;
}

} // namespace vantile
