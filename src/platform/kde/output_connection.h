#pragma once

#include "platform/kde/output_snapshot.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantile::platform::kde {

// What one configuration sets for one output device; what is left out stays.
struct OutputSettings {
    std::optional<bool> enabled;
    std::optional<ModeChoice> mode;
    std::optional<std::pair<int, int>> position; // in the compositor's space
    std::optional<int> transform;
    bool operator==(const OutputSettings&) const = default;
};

// A Wayland client connection of its own to a KDE Plasma compositor, bound to its output
// devices, output management and output order. Every call may come from any thread; the
// connection reads what the compositor sent whenever it is asked for a snapshot, and from a
// socket notifier where one watches it.
class OutputConnection {
public:
    enum class Outcome { Applied, Failed, Lost };

    // `socket` as WAYLAND_DISPLAY names it (the environment's when empty). None, with a sentence
    // in `why`, when no compositor answers there or it does not offer output management.
    static std::unique_ptr<OutputConnection> open(const std::string& socket, std::string* why);
    ~OutputConnection();
    OutputConnection(const OutputConnection&) = delete;
    OutputConnection& operator=(const OutputConnection&) = delete;

    // The devices as the compositor last described them; none once the connection is lost.
    std::shared_ptr<const OutputSnapshot> snapshot();
    // Reads and dispatches what has arrived without waiting; false once the connection is lost.
    bool dispatch();
    // Waits until the compositor has answered everything asked so far.
    bool roundtrip();
    // One configuration of the given settings with the given order of enabled outputs (the main
    // display first; none leaves the order alone), applied and waited for.
    Outcome apply(const std::map<DisplayID, OutputSettings>& settings, const std::optional<std::vector<DisplayID>>& order);
    // The descriptor to watch for what the compositor sends.
    int descriptor() const;

private:
    struct State;
    explicit OutputConnection(std::unique_ptr<State> state);
    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

} // namespace vantile::platform::kde
