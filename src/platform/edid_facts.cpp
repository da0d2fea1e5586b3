#include "platform/edid_facts.h"

#include <algorithm>

namespace vantile::platform {

std::optional<EdidFacts> readEdid(const Bytes& edid)
{
    static const std::uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid.size() < 128 || !std::equal(header, header + 8, edid.begin()))
        return std::nullopt;
    EdidFacts facts;
    facts.vendor = std::uint32_t(edid[8]) << 8 | edid[9];
    facts.model = std::uint32_t(edid[10]) | std::uint32_t(edid[11]) << 8;
    facts.serial = std::uint32_t(edid[12]) | std::uint32_t(edid[13]) << 8 | std::uint32_t(edid[14]) << 16
        | std::uint32_t(edid[15]) << 24;
    for (std::size_t at = 54; at + 18 <= 126; at += 18) {
        if (edid[at] != 0 || edid[at + 1] != 0 || edid[at + 2] != 0 || edid[at + 3] != 0xFC)
            continue;
        std::string name;
        for (std::size_t i = at + 5; i < at + 18 && edid[i] != 0x0A && edid[i] != 0; ++i)
            name.push_back(char(edid[i]));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        facts.name = name;
        break;
    }
    return facts;
}

} // namespace vantile::platform
