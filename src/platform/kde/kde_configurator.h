#pragma once

#include "platform/configuration_transaction.h"
#include "platform/desktop/guardian_link.h"
#include "platform/display_services.h"
#include "platform/kde/kde_guardian.h"
#include "platform/kde/output_connection.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vantile::platform::kde {

// What a configuration sets for one output.
struct KdePending {
    std::optional<ModeRef> mode;
    std::optional<std::pair<int, int>> origin; // in the display services' space
    std::optional<bool> enabled;
    std::optional<int> transform; // as wl_output's
};

// Configuration transactions over KDE's output management: the settings of a configuration
// become one output configuration, applied when it is completed and confirmed by the
// compositor's answer. The compositor keeps every configuration after its client ends, so a
// completion for the application only first has the guardian hold what is about to change; a
// login-session completion releases it, and after every completion the guardian lets go of the
// outputs that show again what it holds for them (a revert).
class KdeConfigurator final : public ConfigurationTransaction<KdePending> {
public:
    KdeConfigurator(OutputConnection& connection, std::string socket);
    ~KdeConfigurator() override;

    std::int32_t configureMode(ConfigRef config, DisplayID display, const ModeRef& mode) override;
    // The compositor's protocol has no mirroring: only ending it (a source of 0) is accepted,
    // and it changes nothing.
    std::int32_t configureMirror(ConfigRef config, DisplayID display, DisplayID source) override;
    std::int32_t configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y) override;
    // Turns an online output to 0, 90, 180 or 270 degrees at once, keeping any flip; the other
    // outputs stay where they are.
    std::int32_t rotate(DisplayID display, int degrees);

    using Pending = KdePending;
    // Where an output switched off here lay among the others then, to come back there.
    struct SwitchedOff {
        std::map<DisplayID, std::pair<int, int>> positions; // of every output shown then, in the compositor's space
        bool main = false;
    };

private:
    struct Watch;
    std::int32_t completeSettings(Settings settings, std::int32_t scope) override;
    void watch() override;
    // Reads the watch's connection whenever the compositor sends something.
    void listen();
    void changed();

    OutputConnection& connection_;
    std::string socket_;
    std::mutex mutex_;
    std::unique_ptr<Watch> watch_;
    std::map<DisplayID, SwitchedOff> switchedOff_;
    desktop::GuardianLink guardian_;
};

// The output configuration that pending settings come to, from what `snapshot` shows: the
// settings of every output that changes, in the compositor's space (the layout's top left at
// 0, 0), and the order of the enabled outputs when the main display changes. The main display
// afterwards is an output switched back on that was the main display when it was switched off;
// else the enabled output at the origin of the display services' space (the present one while
// it still is there), else the present one, else the top left one. An output switched back on without an origin
// comes back where it lay among the others when it was switched off, unless that is taken.
// None when a setting cannot be served.
struct OutputPlan {
    std::map<DisplayID, OutputSettings> settings;
    std::optional<std::vector<DisplayID>> order;
};
std::optional<OutputPlan> planOutputs(const OutputSnapshot& snapshot,
                                      const std::map<DisplayID, KdeConfigurator::Pending>& pending,
                                      const std::map<DisplayID, KdeConfigurator::SwitchedOff>& switchedOff = {});

} // namespace vantile::platform::kde
