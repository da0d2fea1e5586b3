#pragma once

#include <optional>
#include <string>

namespace vantile::platform {

// The sentence that says this graphical session has no display services Vantile can use (a
// Wayland desktop it cannot configure); none otherwise. The application shows it as its notice,
// the listing on standard error. In such a session current() is a platform without displays.
std::optional<std::string> platformNotice();

} // namespace vantile::platform
