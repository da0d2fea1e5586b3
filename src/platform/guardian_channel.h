#pragma once

#include "platform/local_process.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantile::platform {

// The application's end of the talk with a guardian (see guardian_core.h): starts it on first
// need and keeps it for the life of the process; closing this end has it restore what it holds.
class GuardianChannel {
public:
    // The guardian is this executable started with `flag` and `server`.
    GuardianChannel(std::string flag, std::string server) : flag_(std::move(flag)), server_(std::move(server)) { }
    ~GuardianChannel();
    GuardianChannel(const GuardianChannel&) = delete;
    GuardianChannel& operator=(const GuardianChannel&) = delete;

    bool open() const { return bool(socket_); }
    // Starts the guardian unless it runs; false when none can be had (also once one was lost
    // while it held something: what it held cannot be vouched for).
    bool start();
    // The answer to "verb id"; none when the guardian stopped answering (then it is to be lost).
    std::optional<char> ask(const char* verb, std::uint32_t id);
    // Ends the guardian; `holding`: it held something, so no other is started for this process.
    void lose(bool holding);

private:
    const std::string flag_;
    const std::string server_;
    OwnedFd socket_;
    std::unique_ptr<ChildProcess> child_;
    bool lost_ = false;
};

} // namespace vantile::platform
