/*
 * Declares the RandR-backed DisplayInformation; it holds only a reference to the connection, which
 * must outlive it.
 */
#pragma once

#include "platform/display_information.h"

#include <optional>

namespace vantile::platform::x11 {

class RandrConnection;

class X11DisplayInformation final : public DisplayInformation {
public:
    explicit X11DisplayInformation(RandrConnection& c) : connection_(c) { }
    std::optional<InfoDictionary> createInfoDictionary(DisplayID display) override;

private:
    RandrConnection& connection_;
};

} // namespace vantile::platform::x11
