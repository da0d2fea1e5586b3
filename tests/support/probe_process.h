#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantile::test {

// A program a test runs with pipes to its standard input and output (a probe that changes the
// desktop and lives until its input ends or it is killed). Killed, if still running, when it goes.
class ProbeProcess {
public:
    explicit ProbeProcess(const std::vector<std::string>& args);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // Its next line of output, waiting up to 20 seconds.
    std::string line();
    // Writes the text and a line end to its input; false when it cannot.
    bool send(const std::string& text);
    // Ends it: by SIGKILL, or by ending its input; its wait status.
    int end(bool kill);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Waits up to `limit` for `done` to hold, asking every 100 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace vantile::test
