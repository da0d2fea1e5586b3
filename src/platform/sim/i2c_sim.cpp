/*
 * Simulates the framebuffer I2C service over a World. Each reference handed out is a key into
 * objects_, which records the object's kind and the framebuffer, bus or iterator position it
 * stands for. Callers walk from an iterator to a framebuffer, then a bus interface, then a
 * connection, and find() checks each step against the expected kind. sendRequest passes the
 * request to the emulated monitor on that bus through a per-bus session in sessions_, and writes
 * back any VCP write that answerRequest reports. Opens, requests, NAKs and closes go into a timed
 * transcript, and bad releases or closes are counted as misuses.
 */
#include "platform/sim/i2c_sim.h"

#include "platform/sim/sim_platform.h"

namespace vantile::platform::sim {

// Returns the counter's current value and advances it. When the counter wraps to 0 it restarts at
// 1, so the counter never issues 0: after ref 0xFFFFFFFF the next ref is 1.
std::uint32_t SimFramebufferI2C::add(Object object)
{
    std::uint32_t ref = nextRef_++;
    if (nextRef_ == 0)
        nextRef_ = 1;
    objects_[ref] = object;
    return ref;
}

// Returns null both for an unknown reference and for one of another kind, so a connection passed
// where a framebuffer is expected is rejected like a stale reference.
const SimFramebufferI2C::Object* SimFramebufferI2C::find(std::uint32_t ref, Kind kind) const
{
    auto it = objects_.find(ref);
    return it != objects_.end() && it->second.kind == kind ? &it->second : nullptr;
}

// The world's framebuffer list can change after an object stored its index, so an index past the
// end gives null instead of a pointer.
const SimFramebuffer* SimFramebufferI2C::framebuffer(std::size_t index)
{
    const auto& list = world_.base().framebuffers;
    return index < list.size() ? &list[index] : nullptr;
}

// A framebuffer with display 0 counts as driven whatever the view says; any other display must be
// online in the current view.
bool SimFramebufferI2C::driven(const SimFramebuffer& fb)
{
    return fb.display == 0 || onlineDisplay(world_.view(), fb.display);
}

void SimFramebufferI2C::note(const Object& o, std::string text)
{
    // Each entry carries the world time plus the object's framebuffer index and bus, so every
    // transcript line names the bus it happened on.
    transcript_.push_back({world_.now(), o.framebuffer, o.bus, std::move(text)});
}

std::int32_t SimFramebufferI2C::listFramebuffers(ServiceRef* iterator)
{
    const SimCall call(world_, "i2cFramebuffers");
    // A call the world does not let proceed returns whatever call.answer makes of kError.
    if (!call.proceeds())
        return call.answer(i2cstatus::kError);
    // The iterator copies the framebuffer count at this moment, so framebuffers added later are
    // not listed by it.
    if (!iterator)
        return i2cstatus::kError;
    *iterator = ServiceRef(add({Kind::Iterator, 0, 0, 0, world_.base().framebuffers.size()}));
    return i2cstatus::kSuccess;
}

ServiceRef SimFramebufferI2C::nextFramebuffer(ServiceRef iterator)
{
    // This only takes the world lock and enters under no call name, unlike the named calls.
    auto guard = world_.lock();
    auto it = objects_.find(std::uint32_t(iterator));
    // An exhausted iterator returns None and stays in objects_ until released. With a count of 2,
    // the calls yield framebuffer references for indexes 0 and 1, then None.
    if (it == objects_.end() || it->second.kind != Kind::Iterator || it->second.next >= it->second.count)
        return ServiceRef::None;
    std::size_t index = it->second.next++;
    return ServiceRef(add({Kind::Framebuffer, index}));
}

void SimFramebufferI2C::release(ServiceRef object)
{
    const SimCall call(world_, "i2cRelease");
    auto it = objects_.find(std::uint32_t(object));
    // Connections must go through closeConnection. Releasing one, or an unknown ref, counts as a
    // misuse and leaves objects_ untouched.
    if (it == objects_.end() || it->second.kind == Kind::Connection) {
        ++misuses_;
        return;
    }
    objects_.erase(it);
}

Value SimFramebufferI2C::displayInfo(ServiceRef ref, const std::string& key)
{
    const SimCall call(world_, "i2cDisplayInfo");
    const Object* o = find(std::uint32_t(ref), Kind::Framebuffer);
    const SimFramebuffer* fb = o ? framebuffer(o->framebuffer) : nullptr;
    // Only the EDID key is answered, and only while the framebuffer is driven; anything else gives
    // the empty value.
    if (!fb || key != i2ckey::kDisplayEDID || !driven(*fb))
        return std::monostate{};
    // The framebuffer's own EDID wins over any monitor's. Failing that, the first bus whose
    // monitor has a non-empty EDID supplies it.
    if (!isMissing(fb->edid))
        return fb->edid;
    // What the system read from the monitor when it was attached.
    for (const SimBus& bus : fb->buses)
        if (bus.monitor && !bus.monitor->edid.empty())
            return bus.monitor->edid;
    return std::monostate{};
}

std::int32_t SimFramebufferI2C::busCount(ServiceRef ref, std::uint32_t* count)
{
    const SimCall call(world_, "i2cBusCount");
    // An injected code is returned before any argument check, so count is left unwritten.
    if (call.injected())
        return *call.injected();
    const Object* o = find(std::uint32_t(ref), Kind::Framebuffer);
    const SimFramebuffer* fb = o ? framebuffer(o->framebuffer) : nullptr;
    // A stale or wrong-kind reference and a null out-pointer both give kBadArgument here, while
    // copyBusInterface reports kNoDevice for the same cases.
    if (!fb || !count)
        return i2cstatus::kBadArgument;
    *count = std::uint32_t(fb->buses.size());
    return i2cstatus::kSuccess;
}

std::int32_t SimFramebufferI2C::copyBusInterface(ServiceRef ref, std::uint32_t bus, ServiceRef* interface)
{
    const SimCall call(world_, "i2cCopyInterface", bus);
    if (call.injected())
        return *call.injected();
    const Object* o = find(std::uint32_t(ref), Kind::Framebuffer);
    const SimFramebuffer* fb = o ? framebuffer(o->framebuffer) : nullptr;
    // Bus numbers are zero-based, so with 2 buses, bus 2 is refused. The interface stores
    // framebuffer and bus indexes, not the bus itself.
    if (!fb || !interface || bus >= fb->buses.size())
        return i2cstatus::kNoDevice;
    *interface = ServiceRef(add({Kind::Interface, o->framebuffer, bus}));
    return i2cstatus::kSuccess;
}

Value SimFramebufferI2C::interfaceProperty(ServiceRef ref, const std::string& key)
{
    // This is not a named call. Only the transaction-types key is answered, with the bus's
    // configured value.
    auto guard = world_.lock();
    const Object* o = find(std::uint32_t(ref), Kind::Interface);
    const SimFramebuffer* fb = o ? framebuffer(o->framebuffer) : nullptr;
    if (!fb || o->bus >= fb->buses.size() || key != i2ckey::kTransactionTypes)
        return std::monostate{};
    return fb->buses[o->bus].transactionTypes;
}

std::int32_t SimFramebufferI2C::openConnection(ServiceRef ref, I2CConnectionRef* connection)
{
    const SimCall call(world_, "i2cOpen");
    // An injected code, including 0, is returned as the status without creating a connection.
    if (call.injected())
        return *call.injected();
    const Object* o = find(std::uint32_t(ref), Kind::Interface);
    const SimFramebuffer* fb = o ? framebuffer(o->framebuffer) : nullptr;
    if (!fb || !connection || o->bus >= fb->buses.size())
        return i2cstatus::kNoDevice;
    // The connection copies the framebuffer and bus indexes from the interface, so releasing the
    // interface afterwards does not affect it.
    Object c{Kind::Connection, o->framebuffer, o->bus};
    *connection = I2CConnectionRef(add(c));
    note(c, "open");
    return i2cstatus::kSuccess;
}

std::int32_t SimFramebufferI2C::sendRequest(I2CConnectionRef ref, I2CRequest& request)
{
    const SimCall call(world_, "i2cRequest");
    if (call.injected())
        return *call.injected();
    const Object* found = find(std::uint32_t(ref), Kind::Connection);
    // A broken world rejects requests even on a valid connection.
    if (!found || world_.broken())
        return i2cstatus::kBadArgument;
    // A positive byte count needs its buffer; a zero count accepts a null buffer.
    if ((request.sendBytes > 0 && !request.sendBuffer) || (request.replyBytes > 0 && !request.replyBuffer))
        return i2cstatus::kBadArgument;
    Object o = *found;
    const SimFramebuffer* fb = framebuffer(o.framebuffer);
    // A monitor answers only when the bus index is in range, a monitor is attached and the
    // framebuffer is driven.
    const SimMonitor* monitor = fb && o.bus < fb->buses.size() && fb->buses[o.bus].monitor && driven(*fb)
        ? &*fb->buses[o.bus].monitor
        : nullptr;
    if (!monitor) {
        // Nothing on the other end acknowledges.
        request.result = i2cstatus::kNotResponding;
        request.sendBytes = 0;
        request.replyBytes = 0;
        note(o, "NAK");
        // A NAK still returns kSuccess. The failure is reported in request.result, with both byte
        // counts zeroed.
        return i2cstatus::kSuccess;
    }
    std::int64_t now = world_.now();
    std::string line;
    // operator[] creates the session for this (framebuffer, bus) pair on first use, and it keeps
    // its state across later requests and connections on that bus. answerRequest fills line for
    // the transcript.
    std::optional<VcpWrite> write = answerRequest(*monitor, sessions_[{o.framebuffer, o.bus}], request, now, line);
    note(o, std::move(line));
    if (write) {
        // The write is applied to the model by index, rechecked inside the edit. A monitor that is
        // gone or a code it lacks drops the write without error.
        world_.edit([&](WorldModel& m) {
            if (o.framebuffer >= m.framebuffers.size() || o.bus >= m.framebuffers[o.framebuffer].buses.size())
                return;
            auto& target = m.framebuffers[o.framebuffer].buses[o.bus].monitor;
            SimVcp* vcp = target ? target->find(write->code) : nullptr;
            if (!vcp)
                return;
            // The value effective at now is folded into current before pending is cleared, so a
            // new write replaces the older pending change and does not rewind it.
            vcp->current = effectiveValue(*vcp, now);
            vcp->pending.reset();
            // A write due at or before now applies at once. A later one waits as pending:
            // takesEffectAt 150 at now 100 stays pending with pendingAt 150.
            if (write->takesEffectAt <= now) {
                vcp->current = write->value;
            } else {
                vcp->pending = write->value;
                vcp->pendingAt = write->takesEffectAt;
            }
        });
    }
    return i2cstatus::kSuccess;
}

void SimFramebufferI2C::closeConnection(I2CConnectionRef ref)
{
    const SimCall call(world_, "i2cClose");
    auto it = objects_.find(std::uint32_t(ref));
    // Only connections close here; other kinds and unknown refs count as misuses.
    if (it == objects_.end() || it->second.kind != Kind::Connection) {
        ++misuses_;
        return;
    }
    note(it->second, "close");
    objects_.erase(it);
}

std::vector<TranscriptLine> SimFramebufferI2C::transcript()
{
    auto guard = world_.lock();
    // Returns a copy taken under the world lock.
    return transcript_;
}

void SimFramebufferI2C::clearTranscript()
{
    auto guard = world_.lock();
    transcript_.clear();
}

std::size_t SimFramebufferI2C::outstanding()
{
    auto guard = world_.lock();
    // Counts objects of every kind, including exhausted iterators that have not been released.
    return objects_.size();
}

int SimFramebufferI2C::misuses()
{
    auto guard = world_.lock();
    return misuses_;
}

} // namespace vantile::platform::sim
