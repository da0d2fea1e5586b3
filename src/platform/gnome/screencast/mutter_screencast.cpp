/*
 * Builds the GNOME screencast services: one object owns a signal hub each for capture and for
 * virtual displays, and both services use the same bus and PipeWire remote.
 */
#include "platform/gnome/screencast/mutter_screencast.h"

#include "platform/gnome/screencast/gnome_screen_capture.h"
#include "platform/gnome/screencast/gnome_virtual_displays.h"

namespace vantile::platform::gnome {
namespace {

class MutterScreencast final : public ScreencastServices {
public:
    MutterScreencast(DisplayConfigBus& bus, const std::string& remote)
        : captureSignals_(bus.connection())
        , virtualSignals_(bus.connection())
        , capture_(bus, captureSignals_, remote)
        , virtualDisplays_(bus, virtualSignals_, remote)
    {
    }
    ScreenCapture& screenCapture() override { return capture_; }
    VirtualDisplayClasses& virtualDisplays() override { return virtualDisplays_; }

private:
    // Apart, so that a virtual display waiting for its node takes in only its own signals.
    ScreencastSignals captureSignals_;
    // Both hubs are declared before the services that hold references to them, so they are built
    // first and destroyed last.
    ScreencastSignals virtualSignals_;
    GnomeScreenCapture capture_;
    GnomeVirtualDisplays virtualDisplays_;
};

// The installed factory passes no remote, so the empty default is used.
std::unique_ptr<ScreencastServices> makeDefault(DisplayConfigBus& bus) { return makeMutterScreencast(bus); }

} // namespace

std::unique_ptr<ScreencastServices> makeMutterScreencast(DisplayConfigBus& bus, const std::string& remote)
{
    return std::make_unique<MutterScreencast>(bus, remote);
}

void installMutterScreencast() { installScreencast(makeDefault); }

} // namespace vantile::platform::gnome
