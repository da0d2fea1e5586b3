/*
 * Implements PanelRotation so that no selector is answered and no panel is made; makePanel always
 * returns null.
 */
#pragma once

#include "platform/panel_rotation.h"

#include <memory>
#include <string>

namespace vantile::platform::nodisplay {

class NoRotation final : public PanelRotation {
public:
    bool instancesRespond(const std::string&) override { return false; }
    std::unique_ptr<RotationPanel> makePanel(DisplayID) override { return nullptr; }
};

} // namespace vantile::platform::nodisplay
