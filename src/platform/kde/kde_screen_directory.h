/*
 * Declares a screen directory that borrows an OutputConnection and answers from its snapshots; the
 * connection must outlive the directory.
 */
#pragma once

#include "platform/display_services.h"

#include <string>
#include <vector>

namespace vantile::platform::kde {

class OutputConnection;

class KdeScreenDirectory final : public ScreenDirectory {
public:
    explicit KdeScreenDirectory(OutputConnection& c) : connection_(c) { }
    std::vector<ScreenInfo> screens() override;
    Value colorDeviceDescription(const std::string& uuid) override;

private:
    OutputConnection& connection_;
};

} // namespace vantile::platform::kde
