/*
 * Declares the display information source that answers from the output connection's snapshots, one
 * dictionary for each online display.
 */
#pragma once

#include "platform/display_information.h"

#include <optional>

namespace vantile::platform::kde {

class OutputConnection;

class KdeDisplayInformation final : public DisplayInformation {
public:
    explicit KdeDisplayInformation(OutputConnection& c) : connection_(c) { }
    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override;

private:
    OutputConnection& connection_;
};

} // namespace vantile::platform::kde
