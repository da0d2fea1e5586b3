#pragma once

#include "platform/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform::sim {

using DisplayID = std::uint32_t;

// One VCP control of an emulated monitor.
struct SimVcp {
    std::uint8_t code = 0;
    std::uint8_t type = 0; // 0 set parameter, 1 momentary
    std::uint16_t maximum = 0;
    std::uint16_t current = 0;
    // A written value that has not taken effect yet; it does at `pendingAt` (world clock, ms).
    std::optional<std::uint16_t> pending;
    std::int64_t pendingAt = 0;
};

// The transactions a monitor sees, for faults that pick one kind.
enum class MonitorTransaction {
    Edid,          // the EDID read
    GetRequest,    // Get VCP Feature
    SetRequest,    // Set VCP Feature
    CapsRequest,   // Capabilities request
    GetReply,      // the read that fetches a Get VCP Feature reply
    CapsReply,     // the read that fetches a capabilities reply
};

enum class FaultEffect {
    Nak,          // nobody acknowledges: the request fails, nothing moves
    ResultError,  // the request's own result fails; a request is not taken, a reply is used up
    Short,        // only `value` bytes move
    Overcount,    // the bytes move, but the count reported is `value` more than the buffer
    Ignore,       // a request is acknowledged but dropped
    Null,         // a reply is the null message
    Stale,        // a reply repeats the previous reply's bytes
    Checksum,     // a reply's checksum is wrong
    Length,       // a reply's length byte is one too many
    Address,      // a reply's first byte is not the monitor's address
    Opcode,       // a reply's opcode is wrong
    Code,         // a Get reply echoes another VCP code
    Result,       // a Get reply's result byte is `value`
    Type,         // a Get reply's type byte is `value`
    Offset,       // a capabilities reply echoes another offset
};

struct MonitorFault {
    MonitorTransaction on = MonitorTransaction::GetReply;
    int nth = 0; // the nth transaction of that kind (from 1) only; 0: every one
    FaultEffect effect = FaultEffect::Nak;
    int value = 0;
};

enum class CapabilityEnding {
    Empty,    // an empty chunk follows the string
    Nul,      // a NUL follows the string, padded with NULs to the chunk's end
    Garbage,  // a NUL follows the string, then other bytes
    Endless,  // the string repeats for ever
};

// An emulated DDC/CI monitor behind an I2C bus.
struct SimMonitor {
    Bytes edid; // answered at the EDID address
    std::vector<SimVcp> vcp;
    std::string capabilities;
    int chunkSize = 32; // capability bytes per reply, 1...32
    CapabilityEnding ending = CapabilityEnding::Empty;
    std::int64_t replyDelayMs = 40;      // a Get reply is ready this long after its request
    std::int64_t capsReplyDelayMs = 40;  // a capabilities reply likewise
    std::int64_t settleMs = 0;           // a written value takes effect this long after the write
    bool staleWhenEarly = false;         // read too early: the previous reply instead of the null message
    // The inputs (VCP 0x60 values) on which this computer is seen; shown on any other, the
    // framebuffer's display is offline. Absent: seen on every input.
    std::optional<std::vector<std::uint16_t>> seenOnInputs;
    std::vector<MonitorFault> faults;

    SimVcp* find(std::uint8_t code);
};

struct SimBus {
    Value transactionTypes;            // the interface's transaction-types property; missing when absent
    std::optional<SimMonitor> monitor; // nothing acknowledges on a bus without one
};

struct SimFramebuffer {
    DisplayID display = 0; // the display it drives; while that display is offline its buses are silent
    // The EDID of its display information; when missing, the EDID of the first monitor on its buses.
    Value edid;
    std::vector<SimBus> buses;
};

// The backlight of a display, reached through the private backlight service.
struct SimBacklight {
    double level = 1;
    std::optional<double> reads;   // every read answers this instead (NaN or out of range on demand)
    int showsOnRead = 1;           // a set shows on this confirming read after it (1, 2, 3...); 0: never
    std::optional<double> pending; // a set that has not shown yet
    int pendingReads = 0;          // reads left until it shows
    std::uint32_t levels = 0;      // the device's steps above 0; a set shows on the nearest; 0: continuous
};

} // namespace vantile::platform::sim
