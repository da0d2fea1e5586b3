#pragma once

#include <map>
#include <memory>
#include <optional>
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
    pid_t pid() const { return pid_; }
    // Runs a shell command line with DISPLAY set to this server; its standard output, and
    // whether it exited with 0.
    bool run(const std::string& command, std::string* out = nullptr) const;
    // Gives DUMMY1 to DUMMY3 the modes 1280x720_60 and 1024x768_60 and shows DUMMY0 at
    // 1920x1080 at the origin, DUMMY1 at 1280x720 to its right as the primary output and DUMMY2
    // at 1024x768 below DUMMY0; with `outputs` 4, DUMMY3 at 1024x768 to the right of DUMMY2.
    bool showOutputs(int outputs = 3) const;

private:
    DummyXServer() = default;
    pid_t pid_ = -1;
    std::string display_;
    std::string directory_;
};

// While it lives, this process and the programs it starts (the rotation worker, a guardian)
// choose the X11 platform on the given server.
class ServerEnvironment {
public:
    explicit ServerEnvironment(const DummyXServer& server);
    ~ServerEnvironment();
    ServerEnvironment(const ServerEnvironment&) = delete;
    ServerEnvironment& operator=(const ServerEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace vantile::test
