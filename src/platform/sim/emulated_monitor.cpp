/*
 * Emulates a DDC/CI monitor on an I2C bus byte for byte. answerRequest sorts each request into an
 * EDID read, a DDC/CI request or a reply read. The caller's MonitorSession carries the queued
 * reply, its ready time, the last reply read, the EDID offset and per-kind counts from one call to
 * the next. A request queues a framed reply that a later read at the read address collects once
 * its delay has passed; a Set request instead returns a VcpWrite for the caller to keep. faultsFor
 * picks faults per transaction kind, and corrupt and deliver apply them.
 */
#include "platform/sim/emulated_monitor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vantile::platform::sim {
namespace {

constexpr std::uint8_t kWriteAddress = 0x6E;
constexpr std::uint8_t kReadAddress = 0x6F;
constexpr std::uint8_t kHostAddress = 0x51;
constexpr std::uint8_t kEdidWrite = 0xA0;
constexpr std::uint8_t kEdidRead = 0xA1;

constexpr std::uint8_t kGetFeature = 0x01;
constexpr std::uint8_t kGetFeatureReply = 0x02;
constexpr std::uint8_t kSetFeature = 0x03;
constexpr std::uint8_t kCapabilities = 0xF3;
constexpr std::uint8_t kCapabilitiesReply = 0xE3;

// The reply a monitor gives when it has nothing to say.
const Bytes kNullMessage = {0x6E, 0x80, 0xBE};

// XOR of every byte except the last (the checksum slot), seeded with 0x50, so whatever the slot
// holds does not matter.
std::uint8_t replyChecksum(const Bytes& reply)
{
    std::uint8_t x = 0x50;
    for (std::size_t i = 0; i + 1 < reply.size(); ++i)
        x ^= reply[i];
    return x;
}

// Address, then a length byte of 0x80 ORed with the payload size, the payload and the checksum; an
// eight-byte Get reply payload gives length byte 0x88 and eleven bytes in all.
Bytes frameReply(std::initializer_list<std::uint8_t> message, const Bytes& data = {})
{
    Bytes reply;
    reply.reserve(3 + message.size() + data.size());
    reply.push_back(kWriteAddress);
    reply.push_back(std::uint8_t(0x80 | (message.size() + data.size())));
    reply.insert(reply.end(), message.begin(), message.end());
    reply.insert(reply.end(), data.begin(), data.end());
    reply.push_back(0);
    reply.back() = replyChecksum(reply);
    return reply;
}

std::size_t index(MonitorTransaction kind) { return std::size_t(kind); }

// Counts the transaction before matching, so the first of a kind has n 1, as nth expects; the
// count rises whether or not a fault matches.
std::vector<MonitorFault> faultsFor(const SimMonitor& monitor, MonitorSession& session, MonitorTransaction kind)
{
    int n = ++session.seen[index(kind)];
    std::vector<MonitorFault> found;
    for (const MonitorFault& f : monitor.faults)
        if (f.on == kind && (f.nth == 0 || f.nth == n))
            found.push_back(f);
    return found;
}

// The first fault with the effect, so only its value counts when several share one.
const MonitorFault* has(const std::vector<MonitorFault>& faults, FaultEffect effect)
{
    for (const MonitorFault& f : faults)
        if (f.effect == effect)
            return &f;
    return nullptr;
}

// One chunk of chunkSize bytes from offset. With "abc" and size 32: Endless wraps to "abcabc…",
// Nul gives "abc" and 29 zero bytes, Garbage "abc", a NUL and 28 'x', Empty just "abc".
Bytes capabilityChunk(const SimMonitor& m, std::size_t offset)
{
    const std::string& s = m.capabilities;
    std::size_t size = std::size_t(m.chunkSize);
    Bytes chunk;
    if (m.ending == CapabilityEnding::Endless) {
        for (std::size_t i = 0; i < size; ++i)
            chunk.push_back(s.empty() ? std::uint8_t('?') : std::uint8_t(s[(offset + i) % s.size()]));
        return chunk;
    }
    if (offset < s.size())
        chunk.assign(s.begin() + std::ptrdiff_t(offset), s.begin() + std::ptrdiff_t(std::min(s.size(), offset + size)));
    if (m.ending == CapabilityEnding::Empty || chunk.size() == size)
        return chunk;
    chunk.push_back(0);
    std::uint8_t pad = m.ending == CapabilityEnding::Garbage ? std::uint8_t('x') : std::uint8_t(0);
    chunk.resize(size, pad);
    return chunk;
}

// Applies the reply faults that change bytes; the checksum is made right again unless the
// checksum itself is the fault, so each fault trips exactly one check.
void corrupt(Bytes& reply, const std::vector<MonitorFault>& faults, MonitorTransaction kind)
{
    // Too short to hold the bytes the faults touch, so left unchanged.
    if (reply.size() < 4)
        return;
    bool changed = false;
    for (const MonitorFault& f : faults) {
        switch (f.effect) {
        case FaultEffect::Address:
            reply[0] = kReadAddress;
            break;
        case FaultEffect::Length:
            reply[1] = std::uint8_t(reply[1] + 1);
            break;
        case FaultEffect::Opcode:
            reply[2] ^= 0x01;
            break;
        // In a Get reply, byte 3 is the result, 4 the echoed VCP code and 5 the type; the size
        // checks keep each index inside the reply.
        case FaultEffect::Code:
            if (kind == MonitorTransaction::GetReply && reply.size() > 5)
                reply[4] = std::uint8_t(reply[4] + 1);
            break;
        case FaultEffect::Result:
            if (kind == MonitorTransaction::GetReply && reply.size() > 5)
                reply[3] = std::uint8_t(f.value);
            break;
        case FaultEffect::Type:
            if (kind == MonitorTransaction::GetReply && reply.size() > 6)
                reply[5] = std::uint8_t(f.value);
            break;
        // Byte 4 of a capabilities reply is the low byte of the echoed offset.
        case FaultEffect::Offset:
            if (kind == MonitorTransaction::CapsReply && reply.size() > 5)
                reply[4] = std::uint8_t(reply[4] + 1);
            break;
        default:
            // Effects that change no byte here leave changed false, so the checksum is recomputed
            // only after a byte moved.
            continue;
        }
        changed = true;
    }
    if (changed)
        reply.back() = replyChecksum(reply);
    if (has(faults, FaultEffect::Checksum))
        reply.back() ^= 0xFF;
}

// Moves `data` into the request's reply buffer as the transaction type does: a DDC/CI reply
// read stops after the message, a simple read clocks out the whole count.
std::uint32_t deliver(I2CRequest& r, const Bytes& data, const std::vector<MonitorFault>& faults)
{
    // A DDC/CI reply read moves at most the data's size; any other read fills the whole capacity,
    // zeros past the data: 11 bytes into a 32-byte buffer move 11 or 32.
    std::uint32_t capacity = r.replyBuffer ? r.replyBytes : 0;
    std::uint32_t count = r.replyTransactionType == i2ctype::kDDCReply
        ? std::min<std::uint32_t>(capacity, std::uint32_t(data.size()))
        : capacity;
    if (const MonitorFault* f = has(faults, FaultEffect::Short))
        count = std::min<std::uint32_t>(count, std::uint32_t(std::max(f->value, 0)));
    for (std::uint32_t i = 0; i < count; ++i)
        r.replyBuffer[i] = i < data.size() ? data[i] : 0;
    r.replyBytes = count;
    // Negative fault values count as 0; Overcount reports more than the buffer holds while only
    // count bytes moved.
    if (const MonitorFault* f = has(faults, FaultEffect::Overcount))
        r.replyBytes = capacity + std::uint32_t(std::max(f->value, 0));
    if (has(faults, FaultEffect::ResultError))
        r.result = i2cstatus::kError;
    return count;
}

} // namespace

SimVcp* SimMonitor::find(std::uint8_t code)
{
    for (SimVcp& v : vcp)
        if (v.code == code)
            return &v;
    return nullptr;
}

std::uint16_t effectiveValue(const SimVcp& vcp, std::int64_t now)
{
    // A pending value shows from pendingAt on; before that, or with none, the current value does.
    return vcp.pending && now >= vcp.pendingAt ? *vcp.pending : vcp.current;
}

std::string hexBytes(const std::uint8_t* bytes, std::size_t count)
{
    std::string text;
    char cell[4];
    for (std::size_t i = 0; i < count; ++i) {
        // Space-separated pairs of hex digits; cell fits a space, two digits and the terminator.
        std::snprintf(cell, sizeof cell, i ? " %02X" : "%02X", bytes[i]);
        text += cell;
    }
    return text;
}

Bytes makeEdid(std::uint16_t vendor, std::uint16_t model, std::uint32_t serial, const std::string& name)
{
    Bytes e(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::memcpy(e.data(), header, sizeof header);
    // Vendor goes high byte first; model and serial go low byte first.
    e[8] = std::uint8_t(vendor >> 8);
    e[9] = std::uint8_t(vendor);
    e[10] = std::uint8_t(model);
    e[11] = std::uint8_t(model >> 8);
    for (int i = 0; i < 4; ++i)
        e[12 + std::size_t(i)] = std::uint8_t(serial >> (8 * i));
    e[16] = 12;   // week
    e[17] = 33;   // 2023
    e[18] = 1;    // version 1.4
    e[19] = 4;
    e[20] = 0xA5; // digital, 10 bits, DisplayPort
    e[21] = 60;   // 60 × 34 cm
    e[22] = 34;
    e[23] = 120;  // gamma 2.2
    e[24] = 0x3A;
    const std::uint8_t chroma[] = {0xEE, 0x91, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54};
    std::memcpy(e.data() + 25, chroma, sizeof chroma);
    for (std::size_t i = 38; i < 54; ++i)
        e[i] = 0x01; // no standard timings
    // 3840 × 2160 at 60 Hz, reduced blanking.
    const std::uint8_t timing[] = {0x4D, 0xD0, 0x00, 0xA0, 0xF0, 0x70, 0x3E, 0x80, 0x30,
                                   0x20, 0x35, 0x00, 0x54, 0x4F, 0x21, 0x00, 0x00, 0x1A};
    std::memcpy(e.data() + 54, timing, sizeof timing);
    // Name descriptor: up to 13 characters, ended by a line feed and padded with spaces.
    std::uint8_t* d = e.data() + 72;
    d[3] = 0xFC;
    // A name of 13 characters or more is cut to 13 and gets no line feed; "Monitor" fills 7 bytes,
    // then a line feed and five spaces.
    std::size_t n = std::min<std::size_t>(name.size(), 13);
    for (std::size_t i = 0; i < 13; ++i)
        d[5 + i] = i < n ? std::uint8_t(name[i]) : i == n ? 0x0A : 0x20;
    // Range limits 48-60 Hz, 30-160 kHz, 600 MHz.
    const std::uint8_t range[] = {0x00, 0x00, 0x00, 0xFD, 0x00, 0x30, 0x3C, 0x1E, 0xA0,
                                  0x3C, 0x00, 0x0A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20};
    std::memcpy(e.data() + 90, range, sizeof range);
    e[108 + 3] = 0x10; // dummy descriptor
    // The last byte makes all 128 sum to 0 modulo 256: first 127 summing to 0x37 give 0xC9, a sum
    // of 0 gives 0.
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum = std::uint8_t(sum + e[i]);
    e[127] = std::uint8_t(0x100 - sum);
    return e;
}

std::optional<VcpWrite> answerRequest(const SimMonitor& monitor, MonitorSession& session, I2CRequest& r,
                                      std::int64_t now, std::string& line)
{
    r.result = i2cstatus::kSuccess;
    // A send needs a type, a count and a buffer; a read needs only a type.
    bool sends = r.sendTransactionType != i2ctype::kNone && r.sendBytes > 0 && r.sendBuffer;
    bool reads = r.replyTransactionType != i2ctype::kNone;
    std::uint32_t sentCount = sends ? r.sendBytes : 0;
    Bytes sent = sends ? Bytes(r.sendBuffer, r.sendBuffer + sentCount) : Bytes{};
    // Fails the whole request: both counts drop to 0, the transcript line starts with NAK and no
    // write is kept.
    auto nak = [&](const std::string& what) {
        r.result = i2cstatus::kNotResponding;
        r.sendBytes = 0;
        r.replyBytes = 0;
        line = "NAK " + what;
        return std::nullopt;
    };

    // The EDID: the offset is written, then read from.
    if (sends && r.sendAddress == kEdidWrite) {
        auto faults = faultsFor(monitor, session, MonitorTransaction::Edid);
        line = "E A0 " + hexBytes(sent.data(), sent.size());
        if (has(faults, FaultEffect::Nak))
            return nak(line);
        // The first byte written is the offset; a write without a read at the EDID read address
        // stops after recording it.
        session.edidOffset = sent[0];
        if (!reads || r.replyAddress != kEdidRead)
            return std::nullopt;
        Bytes data;
        // From the offset to the EDID's end; an offset at or past the end yields no bytes.
        if (session.edidOffset < monitor.edid.size())
            data.assign(monitor.edid.begin() + session.edidOffset, monitor.edid.end());
        if (has(faults, FaultEffect::Checksum) && !data.empty())
            data.back() ^= 0xFF;
        // An EEPROM read stops where its data ends.
        I2CRequest copy = r;
        copy.replyTransactionType = i2ctype::kDDCReply;
        std::uint32_t moved = deliver(copy, data, faults);
        r.replyBytes = copy.replyBytes;
        r.result = copy.result;
        line += " R A1 +" + std::to_string(moved);
        return std::nullopt;
    }

    // A DDC/CI request.
    if (sends && r.sendAddress == kWriteAddress) {
        line = "W 6E " + hexBytes(sent.data(), sent.size());
        // n is the length byte without its 0x80 flag; a framed request is host address, flagged
        // length, n payload bytes and a checksum, n + 3 bytes in all.
        std::size_t n = sent.size() >= 2 ? sent[1] & 0x7F : 0;
        bool framed = sent.size() >= 3 && sent[0] == kHostAddress && (sent[1] & 0x80) && sent.size() == n + 3;
        if (framed) {
            // The monitor's write address XORed with every byte but the last: for 51 82 01 10 this
            // gives AC, the Get request for code 0x10.
            std::uint8_t x = kWriteAddress;
            for (std::size_t i = 0; i + 1 < sent.size(); ++i)
                x ^= sent[i];
            framed = x == sent.back();
        }
        std::uint8_t opcode = framed && n > 0 ? sent[2] : 0;
        std::optional<MonitorTransaction> kind;
        // Opcode and payload length together choose the kind; an unframed or unknown request has
        // no kind, draws no faults and queues nothing.
        if (opcode == kGetFeature && n == 2)
            kind = MonitorTransaction::GetRequest;
        else if (opcode == kSetFeature && n == 4)
            kind = MonitorTransaction::SetRequest;
        else if (opcode == kCapabilities && n == 3)
            kind = MonitorTransaction::CapsRequest;
        auto faults = kind ? faultsFor(monitor, session, *kind) : std::vector<MonitorFault>{};
        if (has(faults, FaultEffect::Nak))
            return nak(line);
        // ResultError, Short and Ignore all keep the request from being taken; Overcount only
        // misreports the count sent.
        bool taken = true;
        if (has(faults, FaultEffect::ResultError)) {
            r.result = i2cstatus::kError;
            line += " (result error)";
            taken = false;
        }
        if (const MonitorFault* f = has(faults, FaultEffect::Short)) {
            r.sendBytes = std::min<std::uint32_t>(sentCount, std::uint32_t(std::max(f->value, 0)));
            line += " (short)";
            taken = false;
        }
        if (const MonitorFault* f = has(faults, FaultEffect::Overcount))
            r.sendBytes = sentCount + std::uint32_t(std::max(f->value, 0));
        if (has(faults, FaultEffect::Ignore)) {
            line += " (ignored)";
            taken = false;
        }
        // A new request replaces any reply not read yet.
        session.replyPending = false;
        // By now any unread reply is gone, even for a request dropped here.
        if (!kind || !taken)
            return std::nullopt;
        std::uint8_t vcp = sent[3];
        switch (*kind) {
        case MonitorTransaction::GetRequest: {
            const SimVcp* v = nullptr;
            for (const SimVcp& c : monitor.vcp)
                if (c.code == vcp)
                    v = &c;
            // An unknown code still gets a reply, with result byte 1 and zero type, maximum and
            // value.
            std::uint16_t value = v ? effectiveValue(*v, now) : 0;
            std::uint16_t max = v ? v->maximum : 0;
            session.reply = frameReply({kGetFeatureReply, std::uint8_t(v ? 0 : 1), vcp, std::uint8_t(v ? v->type : 0),
                                        std::uint8_t(max >> 8), std::uint8_t(max), std::uint8_t(value >> 8),
                                        std::uint8_t(value)});
            session.replyKind = MonitorTransaction::GetReply;
            session.readyAt = now + monitor.replyDelayMs;
            session.replyPending = true;
            return std::nullopt;
        }
        case MonitorTransaction::SetRequest: {
            for (const SimVcp& c : monitor.vcp)
                if (c.code == vcp)
                    return VcpWrite{vcp, std::uint16_t(sent[4] << 8 | sent[5]), now + monitor.settleMs};
            return std::nullopt;
        }
        case MonitorTransaction::CapsRequest: {
            // Big-endian in bytes 3 and 4, echoed back in the reply.
            std::size_t offset = std::size_t(sent[3]) << 8 | sent[4];
            session.reply = frameReply({kCapabilitiesReply, sent[3], sent[4]}, capabilityChunk(monitor, offset));
            session.replyKind = MonitorTransaction::CapsReply;
            session.readyAt = now + monitor.capsReplyDelayMs;
            session.replyPending = true;
            return std::nullopt;
        }
        default:
            return std::nullopt;
        }
    }

    // A DDC/CI reply read.
    if (!sends && reads && r.replyAddress == kReadAddress) {
        std::vector<MonitorFault> faults;
        // Faults are drawn only while a reply waits, and for that reply's kind, so nth counts
        // reads that had a reply to fetch.
        if (session.replyPending)
            faults = faultsFor(monitor, session, session.replyKind);
        if (has(faults, FaultEffect::Nak))
            return nak("R 6F");
        Bytes data = kNullMessage;
        // Read before readyAt: the null message, or the last reply when staleWhenEarly is set; the
        // pending reply stays for a later read.
        bool early = session.replyPending && now < session.readyAt;
        if (session.replyPending && !early)
            data = session.reply;
        else if (early && monitor.staleWhenEarly && !session.lastReply.empty())
            data = session.lastReply;
        if (has(faults, FaultEffect::Null))
            data = kNullMessage;
        else if (has(faults, FaultEffect::Stale) && !session.lastReply.empty())
            data = session.lastReply;
        else if (session.replyPending && !early)
            corrupt(data, faults, session.replyKind);
        // Only an on-time read uses the reply up, and lastReply records the bytes sent, so a later
        // stale answer repeats any corruption or null message.
        if (session.replyPending && !early) {
            session.replyPending = false;
            session.lastReply = data;
        }
        std::uint32_t moved = deliver(r, data, faults);
        line = "R 6F " + hexBytes(r.replyBuffer, std::min<std::size_t>(moved, data.size()));
        if (r.result != i2cstatus::kSuccess)
            line += " (result error)";
        return std::nullopt;
    }

    // Anything else, such as a write to another address or a read elsewhere than the reply
    // address, is not acknowledged.
    return nak(sends ? "W " + hexBytes(sent.data(), sent.size()) : std::string("R"));
}

} // namespace vantile::platform::sim
