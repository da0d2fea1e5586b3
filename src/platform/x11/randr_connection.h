#pragma once

#include "platform/x11/randr_snapshot.h"

#include <memory>
#include <mutex>
#include <string>

struct xcb_connection_t;

namespace vantile::platform::x11 {

// One connection to the X server for the display services. Every read first makes sure that
// what it answers from is current: one round trip flushes the server's RandR notices to us,
// and any notice (or a change of our own) means reading the screen again.
class RandrConnection {
public:
    // Connects to `display` (the environment's DISPLAY when empty). None, with a sentence in
    // `error`, when no server answers or its RandR is older than 1.2.
    static std::unique_ptr<RandrConnection> open(const std::string& display, std::string* error);
    ~RandrConnection();
    RandrConnection(const RandrConnection&) = delete;
    RandrConnection& operator=(const RandrConnection&) = delete;

    // The current state of the screen; none when the connection broke.
    std::shared_ptr<const RandrSnapshot> snapshot();
    // The next snapshot reads the server again.
    void invalidate();
    // Every later snapshot is the one read next, without asking the server for news first:
    // for a process that takes one look at the screen and ends (the listing).
    void hold();

    // For requests of other services: held while the connection is used.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    xcb_connection_t* raw() const { return connection_; }
    std::uint32_t root() const { return root_; }
    std::uint8_t randrEventBase() const { return eventBase_; }
    // The atom of Vantile's mirror mark (see kMirrorMark); 0 when the server gave none.
    std::uint32_t mirrorMarkAtom() const { return markAtom_; }
    // The atom of the virtual screens' records (see x11_virtual_screens.h); 0 where the server
    // has no RandR 1.5 monitors to make them with.
    std::uint32_t virtualScreensAtom() const { return virtualAtom_; }

private:
    RandrConnection(xcb_connection_t* connection, std::uint32_t root, std::uint8_t eventBase);
    std::shared_ptr<const RandrSnapshot> fetch();

    std::mutex mutex_;
    xcb_connection_t* connection_;
    std::uint32_t root_;
    std::uint8_t eventBase_;
    std::uint32_t edidAtom_ = 0;
    std::uint32_t markAtom_ = 0;
    std::uint32_t virtualAtom_ = 0;
    std::shared_ptr<const RandrSnapshot> cached_;
    bool held_ = false;
};

// Whether a RandR 1.2 server answers at `display`; a sentence in `error` when not.
bool reachable(const std::string& display, std::string* error);

} // namespace vantile::platform::x11
