#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace vantile::test {

// Xorg with the dummy video driver on a free display number, for the X11 platform's tests:
// sixteen outputs of which the first is connected; no input devices, no socket in the file
// system and none on the network. Gone with the object, and with the test program however that
// ends (killed, aborted): start it from a thread that lives as long as the server should.
class DummyXServer {
public:
    // None, with the reason in `why`, where the server cannot start here.
    static std::unique_ptr<DummyXServer> start(std::string* why);
    ~DummyXServer();
    DummyXServer(const DummyXServer&) = delete;
    DummyXServer& operator=(const DummyXServer&) = delete;

    const std::string& display() const { return display_; }
    // Runs a shell command line with DISPLAY set to this server; its standard output, and
    // whether it exited with 0.
    bool run(const std::string& command, std::string* out = nullptr) const;

private:
    DummyXServer() = default;
    pid_t pid_ = -1;
    std::string display_;
    std::string directory_;
};

} // namespace vantile::test
