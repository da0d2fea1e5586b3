#pragma once

#include "platform/kde/output_connection.h"
#include "platform/guardian_core.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform::kde {

// A KDE Plasma compositor keeps every output configuration after the client that applied it
// has gone, so changes made for the application only are undone by a guardian: the program
// itself, started with this flag and the Wayland socket's name (`vantile --kde-guardian
// wayland-0`), a socket to the application as its standard input. It holds what each output
// showed right before the application's change of it, and when the socket closes (however the
// application ended, SIGKILL included) applies what it still holds as one configuration and
// exits. The talk is the shared one (platform/guardian_core.h), with "settle"; the
// application's end is platform/desktop/guardian_link.h.
inline constexpr char kGuardianFlag[] = "--kde-guardian";

// Runs the guardian when the arguments ask for it; answers whether they did, with the exit
// status in `status`.
bool handleGuardian(int argc, char** argv, int* status);

// What a guardian holds of one output: enough to show it again as it was.
struct HeldOutput {
    bool enabled = false;
    OutputMode mode;
    double scale = 1;
    int x = 0; // in the compositor's space
    int y = 0;
    bool main = false;
    bool operator==(const HeldOutput&) const = default;
};
std::optional<HeldOutput> heldState(const OutputSnapshot& snapshot, DisplayID id);

// The one configuration that shows the held outputs as they were, and nothing else; empty
// settings when they show so already. `order` is the order of enabled outputs it sets, if any.
std::map<DisplayID, OutputSettings> restoring(const OutputSnapshot& snapshot, const std::map<DisplayID, HeldOutput>& held,
                                              std::optional<std::vector<DisplayID>>* order);

// The order of the outputs enabled after `settings`, as the snapshot has them, with `main`
// first when it is one of them.
std::vector<DisplayID> orderAfter(const OutputSnapshot& snapshot, const std::map<DisplayID, OutputSettings>& settings,
                                  DisplayID main);

// The Wayland socket a guardian of the given socket guards: the environment's WAYLAND_DISPLAY
// when empty, else wayland-0.
std::string guardedSocket(std::string socket);

} // namespace vantile::platform::kde
