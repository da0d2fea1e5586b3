#include "platform/gnome/gnome_guardian.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_configurator.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace vantile::platform::gnome {
namespace {

constexpr int kChannel = STDIN_FILENO;
constexpr int kReadyMs = 10000;
constexpr int kAnswerMs = 5000;

std::optional<DisplayID> readId(std::string_view text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    DisplayID id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id == 0)
        return std::nullopt;
    return id;
}

bool sendAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}

// What one monitor shows, in the display services' space.
struct Look {
    bool on = false;
    std::string mode;
    double scale = 1;
    std::uint32_t transform = 0;
    int x = 0;
    int y = 0;
    DisplayID mirror = 0;
    bool primary = false;
    bool operator==(const Look&) const = default;
};

Look look(const MutterState& state, const MutterMonitor& m)
{
    Look l;
    if (!state.online(m.id))
        return l;
    const MutterLogical& logical = *state.logicalOf(m.connector);
    const Rect r = state.globalBounds(m.id);
    l = {true, m.currentMode()->id, logical.scale, logical.transform, int(r.x), int(r.y), state.mirrorSource(m.id),
         state.mainDisplay() == m.id};
    return l;
}

struct Held {
    Look before;
    std::optional<Look> ours;
};

class Guardian {
public:
    Guardian(DisplayConfigBus& bus, GnomeConfigurator& configurator) : bus_(bus), configurator_(configurator) { }

    char answer(std::string_view line)
    {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return guardian::kNo;
        const std::string_view verb = line.substr(0, space);
        const std::optional<DisplayID> id = readId(line.substr(space + 1));
        if (!id)
            return guardian::kNo;
        if (verb == "release") {
            held_.erase(*id);
            return guardian::kYes;
        }
        if (verb != "hold" && verb != "done")
            return guardian::kNo;
        const std::optional<MutterState> state = bus_.state();
        const MutterMonitor* m = state ? state->monitor(*id) : nullptr;
        if (!m)
            return guardian::kNo;
        if (verb == "hold") {
            held_.try_emplace(*id, Held{look(*state, *m), std::nullopt});
            return guardian::kYes;
        }
        auto it = held_.find(*id);
        if (it == held_.end())
            return guardian::kNo;
        it->second.ours = look(*state, *m);
        // A revert brought it back: nothing of the application's shows on it any more.
        if (*it->second.ours == it->second.before) {
            held_.erase(it);
            return guardian::kFreed;
        }
        return guardian::kYes;
    }

    void restore()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::optional<MutterState> state = bus_.state();
            if (!state)
                return;
            const std::map<DisplayID, MonitorSettings> settings = restoring(*state);
            if (settings.empty())
                return;
            try {
                if (configurator_.applyUnscoped(settings) == kSuccess)
                    return;
            } catch (const std::exception&) {
                // Another change came in between; read again.
            }
        }
    }

private:
    // Per property, what the application's change still shows goes back to what was before it;
    // what another program changed since stays. The rotation of a shown monitor is the rotation
    // worker's, made for the session; one switched back on gets its own.
    std::map<DisplayID, MonitorSettings> restoring(const MutterState& state) const
    {
        std::map<DisplayID, MonitorSettings> settings;
        for (const auto& [id, held] : held_) {
            const MutterMonitor* m = state.monitor(id);
            if (!m)
                continue;
            const Look now = look(state, *m);
            const Look ours = held.ours.value_or(now);
            const Look& before = held.before;
            MonitorSettings p;
            auto placeBack = [&] {
                const MutterMonitor* source = before.mirror ? state.online(before.mirror) : nullptr;
                if (source)
                    p.mirror = before.mirror;
                else {
                    if (now.mirror)
                        p.mirror = DisplayID(0);
                    p.origin = std::pair{before.x, before.y};
                }
            };
            auto wholeScale = [](double scale) { return scale == double(int(scale)) ? int(scale) : 0; };
            if (!before.on) {
                if (now.on && ours.on)
                    p.enabled = false;
            } else if (!now.on) {
                if (ours.on)
                    continue;
                p.enabled = true;
                if (m->mode(before.mode))
                    p.mode = std::pair{before.mode, wholeScale(before.scale)};
                p.transform = before.transform;
                placeBack();
                p.primary = before.primary;
            } else {
                if (now.mode == ours.mode && now.scale == ours.scale
                    && (now.mode != before.mode || now.scale != before.scale) && m->mode(before.mode))
                    p.mode = std::pair{before.mode, wholeScale(before.scale)};
                const bool placeOurs = now.mirror == ours.mirror && (now.mirror || (now.x == ours.x && now.y == ours.y));
                const bool placeMoved = now.mirror != before.mirror || now.x != before.x || now.y != before.y;
                if (placeOurs && placeMoved)
                    placeBack();
                if (before.primary && !now.primary && now.primary == ours.primary)
                    p.primary = true;
            }
            if (p.mode || p.origin || p.mirror || p.enabled || p.primary)
                settings[id] = p;
        }
        return settings;
    }

    DisplayConfigBus& bus_;
    GnomeConfigurator& configurator_;
    std::map<DisplayID, Held> held_;
};

int runGuardian(const std::string& address)
{
    auto bus = DisplayConfigBus::open(address, nullptr);
    if (!bus)
        return 1;
    GnomeConfigurator configurator(*bus);
    Guardian guardian(*bus, configurator);
    if (!sendByte(kChannel, std::uint8_t(guardian::kReady)))
        return 1;
    std::string line;
    bool overlong = false;
    char buffer[512];
    for (;;) {
        pollfd fd{kChannel, POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            guardian.restore();
            return 1;
        }
        const ssize_t got = ::read(kChannel, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            // The application has gone, whichever way.
            guardian.restore();
            return 0;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c != '\n') {
                if (line.size() == guardian::kLineLimit)
                    overlong = true;
                if (!overlong)
                    line.push_back(c);
                continue;
            }
            const char reply = overlong ? guardian::kNo : guardian.answer(line);
            line.clear();
            overlong = false;
            sendByte(kChannel, std::uint8_t(reply));
        }
    }
}

} // namespace

bool handleGuardian(int argc, char** argv, int* status)
{
    if (argc < 2 || std::strcmp(argv[1], kGuardianFlag) != 0)
        return false;
    *status = argc == 3 ? runGuardian(argv[2]) : 1;
    return true;
}

GuardianLink::~GuardianLink()
{
    // The end of the socket tells the guardian to restore; it is reaped once it has.
    socket_.reset();
}

bool GuardianLink::hold(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays) {
        if (held_.contains(display))
            continue;
        if (!socket_ && !start())
            return false;
        if (ask("hold", display) != guardian::kYes)
            return false;
        held_.insert(display);
    }
    return true;
}

void GuardianLink::done(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays)
        if (held_.contains(display) && socket_ && ask("done", display) == guardian::kFreed)
            held_.erase(display);
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID display : displays)
        if (held_.erase(display) && socket_)
            ask("release", display);
}

bool GuardianLink::start()
{
    if (lost_)
        return false;
    const std::optional<std::string> executable = ownExecutable();
    if (!executable)
        return false;
    OwnedFd mine, theirs;
    if (!makeSocketPair(mine, theirs))
        return false;
    try {
        child_ = std::make_unique<ChildProcess>(*executable,
                                                std::vector<std::string>{*executable, kGuardianFlag, address_},
                                                theirs.get());
    } catch (...) {
        return false;
    }
    theirs.reset();
    if (receiveByte(mine.get(), kReadyMs) != std::uint8_t(guardian::kReady)) {
        child_.reset();
        return false;
    }
    socket_ = std::move(mine);
    return true;
}

std::optional<char> GuardianLink::ask(const char* verb, DisplayID id)
{
    const std::string line = std::string(verb) + " " + std::to_string(id) + "\n";
    if (!sendAll(socket_.get(), line)) {
        lose();
        return std::nullopt;
    }
    const std::optional<std::uint8_t> reply = receiveByte(socket_.get(), kAnswerMs);
    if (!reply) {
        lose();
        return std::nullopt;
    }
    return char(*reply);
}

void GuardianLink::lose()
{
    socket_.reset();
    child_.reset();
    if (!held_.empty())
        lost_ = true;
    held_.clear();
}

} // namespace vantile::platform::gnome
