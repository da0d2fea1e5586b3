// The lines a guardian reads from the application's socket.
#include "fuzz_check.h"

#include "platform/guardian_core.h"
#include "platform/guardian_holdings.h"

#include <charconv>
#include <string>

using namespace vantile::platform;

namespace {

// Holds whatever it is asked to and remembers what it was told.
class Table final : public HeldTable {
public:
    bool hold(std::uint32_t id) override { return id % 7 != 0; }
    bool settle(std::uint32_t id) override { return id % 2 == 0; }
    void release(std::uint32_t) override { }
    void restore() override { ++restores; }
    int restores = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each line as a request: what parses names a verb and an id that read back as given.
    std::size_t lines = 0;
    for (std::size_t start = 0, end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
        ++lines;
        const std::string_view line = bytes.substr(start, end - start);
        if (const std::optional<GuardianRequest> request = parseGuardianRequest(line)) {
            FUZZ_CHECK(request->id != 0);
            FUZZ_CHECK(request->verb == line.substr(0, line.find(' ')));
            std::uint32_t id = 0;
            const std::string_view digits = line.substr(line.find(' ') + 1);
            FUZZ_CHECK(std::from_chars(digits.data(), digits.data() + digits.size(), id).ec == std::errc());
            FUZZ_CHECK(id == request->id);
        }
    }
    // The core answers one byte per line it was given, however the bytes arrive, and refuses
    // what it cannot serve.
    Table outputs, ramps;
    GuardianCore core;
    core.guard("", outputs, true);
    core.guard("-ramp", ramps, false);
    std::string answers;
    const std::size_t cut = size ? data[0] % (size + 1) : 0;
    core.receive(bytes.substr(0, cut), [&](char c) { answers += c; });
    core.receive(bytes.substr(cut), [&](char c) { answers += c; });
    FUZZ_CHECK(answers.size() == lines);
    for (char c : answers)
        FUZZ_CHECK(c == guardian::kYes || c == guardian::kNo);
    core.restore();
    FUZZ_CHECK(outputs.restores == 1 && ramps.restores == 1);
    return 0;
}
