/*
 * Gives DisplayInformation that never has an info dictionary: every display yields nullopt.
 */
#pragma once

#include "platform/display_information.h"

#include <optional>

namespace vantile::platform::nodisplay {

class NoInformation final : public DisplayInformation {
public:
    std::optional<InfoDictionary> createInfoDictionary(DisplayID) override { return std::nullopt; }
};

} // namespace vantile::platform::nodisplay
