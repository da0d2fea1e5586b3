#pragma once

#include "platform/linuxhw/desktop_screen_list.h"

#include <vector>

namespace vantile::platform::kde {

class OutputConnection;

// The screens windows are placed on: the enabled outputs, the main one first.
class KdeDesktopScreens final : public linuxhw::DesktopScreenList {
public:
    explicit KdeDesktopScreens(OutputConnection& c) : connection_(c) { }
    std::vector<DesktopScreen> screens() override;

private:
    OutputConnection& connection_;
};

} // namespace vantile::platform::kde
