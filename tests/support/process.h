#pragma once

#include <map>
#include <string>
#include <vector>

namespace vantile::test {

struct RunResult {
    int status = -1; // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Runs the built vantile executable with extra environment entries and waits for it.
RunResult runVantile(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {});

} // namespace vantile::test
