// A simulated world file: what VANTILE_WORLD names, or a test's fixture.
#include "fuzz_check.h"

#include "platform/sim/world_json.h"

#include <string>

using namespace vantile::platform::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string json(reinterpret_cast<const char*>(data), size);
    WorldModel model;
    try {
        model = parseWorld(json);
    } catch (const WorldFormatError& e) {
        // Refused with a sentence that names the fault.
        FUZZ_CHECK(e.what()[0] != '\0');
        return 0;
    }
    // What was read is written so that it reads back the same, and writes the same again.
    const std::string written = serializeWorld(model);
    std::string again;
    try {
        again = serializeWorld(parseWorld(written));
    } catch (const WorldFormatError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        FUZZ_CHECK(!"a written world reads back");
    }
    FUZZ_CHECK(again == written);
    return 0;
}
