// What a monitor answers over DDC/CI: feature replies, capability replies and the capability
// string they add up to.
#include "fuzz_check.h"

#include "ddc/ddc_packets.h"
#include "picture/monitor_inputs.h"

#include <algorithm>
#include <set>
#include <span>

using namespace vantile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::uint8_t vcp = in.number<std::uint8_t>();
    const std::uint16_t offset = in.number<std::uint16_t>();
    const std::uint16_t current = in.number<std::uint16_t>();
    const std::string rest = in.rest();
    const std::span<const std::uint8_t> received(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    if (const std::optional<ddc::FeatureReply> reply = ddc::parseFeatureReply(received, vcp)) {
        // A reply is taken only whole and with its checksum right.
        FUZZ_CHECK(received.size() >= ddc::kFeatureReplyLength);
    }
    if (const auto chunk = ddc::parseCapabilityReply(received, offset)) {
        FUZZ_CHECK(chunk->size() <= ddc::kCapabilityReplyCapacity);
        FUZZ_CHECK(chunk->empty() || (chunk->data() >= received.data()
                                      && chunk->data() + chunk->size() <= received.data() + received.size()));
    }
    if (const std::optional<MonitorInputs> inputs = parseInputCapabilities(received, current)) {
        // As its type promises: never empty, no 0, no repeats.
        FUZZ_CHECK(!inputs->choices.empty());
        FUZZ_CHECK(std::find(inputs->choices.begin(), inputs->choices.end(), 0) == inputs->choices.end());
        FUZZ_CHECK(std::set<std::uint16_t>(inputs->choices.begin(), inputs->choices.end()).size()
                   == inputs->choices.size());
        FUZZ_CHECK(inputs->current == current);
        FUZZ_CHECK(!inputs->currentTitle().isEmpty());
    }
    // The cursor reads every byte at most once and never past the end.
    CapabilityFields fields(received);
    for (int step = 0; step < 4096 && !fields.atEnd(); ++step) {
        fields.skipSpaces();
        if (!fields.word() && !fields.group())
            break;
    }
    return 0;
}
