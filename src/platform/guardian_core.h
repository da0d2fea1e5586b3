#pragma once

#include "platform/guardian_holdings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantile::platform {

// A guardian is the program itself, started with a platform's flag and the name of the server it
// guards, a socket to the application as its standard input. It holds exactly the
// application-only changes in force and, when the socket closes (however the application ended,
// SIGKILL included), restores what it still holds and exits. The talk, one line a request and
// one byte an answer:
//   guardian: 'R' once it reaches its server
//   "hold<kind> <id>"    before an application-only change: hold what it shows now, unless it
//                        is held already (then the older state is the one to restore)
//   "release<kind> <id>" after the change was kept: forget it, its present state stays
//   "settle<kind> <id>"  after a change of the application's: forget it when it shows again what
//                        is held for it (the change was put back), else note what it shows;
//                        'y' when it is not held afterwards, 'n' when it still is
//   answers: 'y' done, 'n' refused
// `<kind>` is empty for outputs; a platform may guard more (X11: "-ramp" for a CRTC's gamma
// ramps). Ids are decimal, not 0.
namespace guardian {
inline constexpr char kReady = 'R';
inline constexpr char kYes = 'y';
inline constexpr char kNo = 'n';
// The longest request line, its line end left out.
inline constexpr std::size_t kLineLimit = 64;
} // namespace guardian

struct GuardianRequest {
    std::string_view verb;
    std::uint32_t id = 0;
};
// A request line, its line end left out: a verb, one space, an id; none when it is not one.
std::optional<GuardianRequest> parseGuardianRequest(std::string_view line);

// The guardian's side of the talk, the same on every platform: reads requests, answers them from
// the tables of what is held, and restores them all when the application has gone.
class GuardianCore {
public:
    // Serves the verbs of `kind` from `table` (settle only where `settles`); the tables are
    // restored in the order they were given.
    void guard(std::string kind, HeldTable& table, bool settles);

    char answer(std::string_view line);
    // Bytes as read from the application: each line they complete is answered through `reply`.
    // An overlong line is refused as a whole, and nothing of it is read.
    void receive(std::string_view bytes, const std::function<void(char)>& reply);
    void restore();

    // The guardian's life once it has reached its server: sends 'R' on `channel`, then serves it
    // until the application has gone, restores and answers the exit status. `server` is the
    // server connection's descriptor (-1: none to watch); when it reports, `serverAlive` reads
    // it, and a server gone ends the guardian with nothing to restore.
    int serve(int channel, int server = -1, const std::function<bool()>& serverAlive = {});

private:
    struct Kind {
        std::string name;
        HeldTable* table;
        bool settles;
    };
    std::vector<Kind> kinds_;
    std::string line_;
    bool overlong_ = false;
};

} // namespace vantile::platform
