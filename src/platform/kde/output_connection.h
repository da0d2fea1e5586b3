#pragma once

#include "platform/kde/output_snapshot.h"

#include <chrono>
#include <cstdint>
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

    // The devices as the compositor last described them; none while the connection is lost.
    // A lost connection is opened again, at most once a second, when the compositor answers on
    // the socket again (a restart): the devices are then the new compositor's.
    std::shared_ptr<const OutputSnapshot> snapshot();
    // Whether the compositor has gone; how often a new one was reached since.
    bool lost();
    std::uint64_t reconnections();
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
    OutputConnection(std::unique_ptr<State> state, std::string socket);
    static std::unique_ptr<State> connect(const std::string& socket, std::string* why);
    // With the mutex held: a lost connection opened again where the compositor answers.
    bool revive();
    std::mutex mutex_;
    const std::string socket_;
    std::unique_ptr<State> state_;
    std::optional<std::chrono::steady_clock::time_point> lastTry_;
    std::uint64_t reconnections_ = 0;
};

} // namespace vantile::platform::kde
