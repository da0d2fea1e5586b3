// EDID bytes as a display, a driver or a bus hands them over.
#include "fuzz_check.h"

#include "platform/edid_facts.h"

#include <span>

using namespace vantile::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> edid(data, size);
    const std::optional<EdidFacts> facts = readEdid(edid);
    const std::optional<EdidIdentity> checked = checkedEdidIdentity(edid);
    const std::optional<EdidProblem> problem = wholeEdidProblem(edid);
    const std::optional<EdidProblem> problemOne = wholeEdidProblem(edid, true);
    // Each reader asks more of the bytes than the one before, and agrees with it on what it reads.
    FUZZ_CHECK(facts.has_value() == hasEdidHeader(edid));
    if (checked) {
        FUZZ_CHECK(facts && static_cast<const EdidIdentity&>(*facts) == *checked);
        FUZZ_CHECK(edidBlockSumIsRight(edid));
    }
    if (!problem)
        FUZZ_CHECK(checked.has_value());
    if (!problemOne)
        FUZZ_CHECK(!problem);
    // Asking for version 1 adds the version to the checks, third in their order.
    if (problem && (problem->fault == EdidFault::Blocks || problem->fault == EdidFault::Header))
        FUZZ_CHECK(problemOne == problem);
    if (problem && problemOne)
        FUZZ_CHECK(*problemOne == *problem || problemOne->fault == EdidFault::Version);
    if (facts) {
        // The name is the descriptor's printable text, never its padding or line end.
        FUZZ_CHECK(facts->name.size() <= 13);
        FUZZ_CHECK(facts->name.find('\n') == std::string::npos);
    }
    return 0;
}
