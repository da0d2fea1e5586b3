/*
 * Screen directory over a RandR connection; it keeps only a reference, so the connection must
 * outlive it, and each query reads a fresh snapshot.
 */
#pragma once

#include "platform/display_services.h"

#include <string>
#include <vector>

namespace vantile::platform::x11 {

class RandrConnection;

class X11ScreenDirectory final : public ScreenDirectory {
public:
    explicit X11ScreenDirectory(RandrConnection& c) : connection_(c) { }
    std::vector<ScreenInfo> screens() override;
    Value colorDeviceDescription(const std::string& uuid) override;

private:
    RandrConnection& connection_;
};

} // namespace vantile::platform::x11
