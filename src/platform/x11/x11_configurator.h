#pragma once

#include "platform/configuration_transaction.h"
#include "platform/desktop/guardian_link.h"
#include "platform/display_services.h"
#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_guardian.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSocketNotifier;

namespace vantile::platform::x11 {

// What a configuration sets for one output.
struct X11Pending {
    std::optional<std::uint32_t> mode;
    std::optional<std::pair<int, int>> origin;
    std::optional<DisplayID> mirror;
    std::optional<bool> enabled;
    std::optional<std::uint16_t> rotation;
    bool primary = false; // made the primary output, wherever it lies
};

// Configuration transactions over RandR: the settings of a configuration are applied together,
// as one update of the screen's CRTCs under a server grab, when it is completed. X11 keeps
// every change after its client ends, so a completion for the application only first has the
// guardian hold what the outputs it changes show; a login-session completion releases the
// changes it covers, and after every completion the guardian lets go of the outputs that show
// again what it holds for them (a change put back, as a revert does).
class X11Configurator final : public ConfigurationTransaction<X11Pending> {
public:
    X11Configurator(RandrConnection& connection, std::string display);
    ~X11Configurator() override;

    std::int32_t configureMode(ConfigRef config, DisplayID display, const ModeRef& mode) override;
    std::int32_t configureMirror(ConfigRef config, DisplayID display, DisplayID source) override;
    std::int32_t configureOrigin(ConfigRef config, DisplayID display, std::int32_t x, std::int32_t y) override;

    // Turns an online output's CRTC to one RandR rotation bit at once, the rest of the screen as
    // it is; kNotImplemented when the CRTC does not offer it.
    std::int32_t rotate(DisplayID display, std::uint16_t rotation);

    using Pending = X11Pending;
    // What one CRTC is to show after an update.
    struct Target {
        std::uint32_t crtc = 0;
        std::uint32_t mode = 0; // 0: off
        int x = 0;
        int y = 0;
        std::uint16_t rotation = 1;
        std::vector<std::uint32_t> outputs;
    };

    // Applies settings at once, in no scope and with no guardian: the guardian's own restore.
    // Only the named outputs change: mirrors of theirs made by others since stay where they are.
    std::int32_t applyUnscoped(const std::map<DisplayID, Pending>& settings);

    // The guardian of this process, which also holds the gamma ramps it installs.
    desktop::GuardianLink& guardian() { return guardian_; }

private:
    struct Watch;
    std::int32_t completeSettings(Settings settings, std::int32_t scope) override;
    void watch() override;
    void changed();
    using Ready = std::function<bool(const std::vector<DisplayID>& changed)>;
    // The update that settings come to, applied once `ready` agrees to the outputs it changes;
    // kInvalidOperation when it does not. `global`: origins are in the display services' space
    // (see RandrSnapshot::globalBounds), else in the X screen's.
    std::int32_t update(const std::map<DisplayID, Pending>& settings, bool global, const Ready& ready);
    // What this program last switched the output off from, if it did.
    std::optional<Target> switchedOffFrom(DisplayID display);
    // Whether the server shows the mirrors as marked after an update from `before`; where it
    // does not, what `before` showed is brought back.
    bool shownAsMade(const RandrSnapshot& before, const std::map<DisplayID, MirrorMark>& marks);
    // Keeps what the outputs switched off showed, and forgets the outputs switched on.
    void rememberSwitchedOff(const std::map<DisplayID, Pending>& settings,
                             const std::map<DisplayID, Target>& switchedOff);
    // Shows the targets (every CRTC of the snapshot) as one update under a server grab, the
    // screen resized to hold them, with the mirror marks given (none: the marks stay); a refused
    // step brings back what was shown.
    std::int32_t apply(const RandrSnapshot& snapshot, const std::map<std::uint32_t, Target>& targets,
                       std::uint32_t primary, const std::map<DisplayID, MirrorMark>* marks);
    void writeMarks(const RandrSnapshot& snapshot, const std::map<DisplayID, MirrorMark>& marks);
    bool change(const RandrSnapshot& snapshot, const std::map<std::uint32_t, Target>& from,
                const std::map<std::uint32_t, Target>& to, std::pair<int, int> size);

    RandrConnection& connection_;
    std::string display_;
    std::mutex mutex_;
    std::unique_ptr<Watch> watch_;
    std::map<DisplayID, Target> switchedOff_;
    desktop::GuardianLink guardian_;
};

} // namespace vantile::platform::x11
