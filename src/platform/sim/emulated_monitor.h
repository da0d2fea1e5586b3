#pragma once

#include "platform/framebuffer_i2c.h"
#include "platform/sim/hardware_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform::sim {

// A well-formed 128-byte EDID base block with the given identity and a name descriptor,
// for worlds and tests.
Bytes makeEdid(std::uint16_t vendor, std::uint16_t model, std::uint32_t serial, const std::string& name = "Monitor");

// The value a VCP control shows at `now`: a pending write once its time has come.
std::uint16_t effectiveValue(const SimVcp& vcp, std::int64_t now);

// What a monitor remembers between transactions. It belongs to the bus, not to the world
// file: a reply waiting to be read does not outlive the process.
struct MonitorSession {
    Bytes reply;
    bool replyPending = false;
    MonitorTransaction replyKind = MonitorTransaction::GetReply;
    std::int64_t readyAt = 0;
    Bytes lastReply;          // the reply most recently read, for stale answers
    std::uint8_t edidOffset = 0;
    std::array<int, 6> seen{}; // transactions per kind, for faults that pick the nth
};

// A value the monitor was told to set; the world keeps it.
struct VcpWrite {
    std::uint8_t code = 0;
    std::uint16_t value = 0;
    std::int64_t takesEffectAt = 0;
};

// One line of a bus transcript: "W 6E 51 82 01 10 AC" (written), "R 6F 6E 88 ..." (read),
// "E A0 00 R A1 +128" (EDID read), "NAK ...", "open", "close".
struct TranscriptLine {
    std::int64_t at = 0; // world clock, ms
    std::size_t framebuffer = 0;
    std::size_t bus = 0;
    std::string text;
};

std::string hexBytes(const std::uint8_t* bytes, std::size_t count);

// Answers one I2C request the way a DDC/CI monitor does, byte for byte, with the monitor's
// faults applied. Fills the request's result and counts; returns a write to keep, if any.
std::optional<VcpWrite> answerRequest(const SimMonitor& monitor, MonitorSession& session, I2CRequest& request,
                                      std::int64_t now, std::string& transcript);

} // namespace vantile::platform::sim
