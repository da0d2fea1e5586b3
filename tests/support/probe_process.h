#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantile::test {

// A probe program with pipes to its standard input and output, started with this process's
// environment and the given entries over it. Killed, if still running, with the object.
class ProbeProcess {
public:
    explicit ProbeProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // Its next line of output, waiting up to 20 seconds.
    std::string line();
    // One more line of input (another configuration, for the guardian probes), answered by a line.
    std::string apply(const std::string& edits);
    void closeInput();
    // Writes the text and a line end to its input; false when it cannot.
    bool send(const std::string& text);
    // Ends it: by SIGKILL, or by ending its input (it then returns from main); its wait status.
    int end(bool kill);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Waits up to `limit` for `done` to hold, asking every 100 ms.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace vantile::test
