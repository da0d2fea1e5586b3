#pragma once

namespace vantile {

// Whether the application's windows can be shown: the Qt platform chosen by QT_QPA_PLATFORM
// needs no display server, or the X server named by DISPLAY or the Wayland compositor named
// by WAYLAND_DISPLAY accepts a connection.
bool displayServerReachable();

} // namespace vantile
