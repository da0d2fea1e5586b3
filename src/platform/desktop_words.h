#pragma once

#include <string>

namespace vantile::platform {

// What a sentence calls the desktop in use: "X11", "GNOME", "KDE Plasma", "the simulated world"
// (as the current platform names itself), to stand inside a sentence.
std::string desktopName();
// The same name as a sentence starts with it ("The simulated world").
std::string desktopSubject();

// A desktop's own reason for the failure a call is about to answer with a status code (mutter's
// D-Bus error, an X error, a broken world file), kept for the sentence made from that code. It
// belongs to the calling thread; taking it clears it, so a reason never outlives its answer.
void noteRefusal(std::string reason);
std::string takeRefusal();

} // namespace vantile::platform
