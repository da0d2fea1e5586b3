#include "platform/kde/kde_guardian.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace vantile::platform::kde {
namespace {

constexpr int kChannel = STDIN_FILENO;
// A guardian that does not reach its compositor within this time is not had.
constexpr int kReadyMs = 10000;
constexpr int kAnswerMs = 5000;

// An output id: decimal digits only, not 0.
std::optional<std::uint32_t> readId(std::string_view text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    std::uint32_t id = 0;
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

class Guardian {
public:
    explicit Guardian(OutputConnection& connection) : connection_(connection) { }

    char answer(std::string_view line)
    {
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return guardian::kNo;
        const std::string_view verb = line.substr(0, space);
        const std::optional<std::uint32_t> id = readId(line.substr(space + 1));
        if (!id)
            return guardian::kNo;
        if (verb == "hold")
            return hold(*id) ? guardian::kYes : guardian::kNo;
        if (verb == "release") {
            held_.erase(*id);
            return guardian::kYes;
        }
        return guardian::kNo;
    }

    void restore()
    {
        // Another client's change between reading the outputs and applying makes the compositor
        // refuse: read again and retry a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            connection_.roundtrip();
            auto snap = connection_.snapshot();
            if (!snap)
                return;
            std::optional<std::vector<DisplayID>> order;
            const auto settings = restoring(*snap, held_, &order);
            if ((settings.empty() && !order) || connection_.apply(settings, order) != OutputConnection::Outcome::Failed)
                return;
        }
    }

private:
    bool hold(DisplayID id)
    {
        if (held_.contains(id))
            return true;
        connection_.roundtrip();
        auto snap = connection_.snapshot();
        std::optional<HeldOutput> state = snap ? heldState(*snap, id) : std::nullopt;
        if (!state)
            return false;
        held_[id] = *state;
        return true;
    }

    OutputConnection& connection_;
    std::map<DisplayID, HeldOutput> held_;
};

int runGuardian(const std::string& socket)
{
    auto connection = OutputConnection::open(socket, nullptr);
    if (!connection)
        return 1;
    Guardian guardian(*connection);
    if (!sendByte(kChannel, std::uint8_t(guardian::kReady)))
        return 1;

    std::string line;
    bool overlong = false;
    char buffer[512];
    for (;;) {
        pollfd fds[2] = {{kChannel, POLLIN, 0}, {connection->descriptor(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            guardian.restore();
            return 1;
        }
        // The compositor gone, nothing is left to restore.
        if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) || ((fds[1].revents & POLLIN) && !connection->dispatch()))
            return 0;
        if (!fds[0].revents)
            continue;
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
                // An overlong line is refused as a whole, and nothing of it is read.
                if (line.size() == guardian::kLineLimit)
                    overlong = true;
                if (!overlong)
                    line.push_back(c);
                continue;
            }
            const char reply = overlong ? guardian::kNo : guardian.answer(line);
            line.clear();
            overlong = false;
            // When the application is gone the next read says so.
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

std::optional<HeldOutput> heldState(const OutputSnapshot& snapshot, DisplayID id)
{
    const OutputDevice* d = snapshot.device(id);
    if (!d)
        return std::nullopt;
    HeldOutput h;
    if (snapshot.online(id)) {
        h.enabled = true;
        h.mode = d->modes[std::size_t(d->currentMode)];
        h.mode.preferred = false;
        h.scale = d->scale;
        h.x = d->x;
        h.y = d->y;
        h.main = snapshot.mainDisplay() == id;
    }
    return h;
}

std::vector<DisplayID> orderAfter(const OutputSnapshot& snapshot, const std::map<DisplayID, OutputSettings>& settings,
                                  DisplayID main)
{
    auto enabledAfter = [&](const OutputDevice& d) {
        auto it = settings.find(d.id);
        if (it != settings.end() && it->second.enabled)
            return *it->second.enabled;
        return snapshot.online(d.id) != nullptr;
    };
    auto rank = [&](const OutputDevice& d) {
        const auto at = std::find(snapshot.order.begin(), snapshot.order.end(), d.name);
        return std::size_t(at - snapshot.order.begin());
    };
    std::vector<const OutputDevice*> list;
    for (const OutputDevice& d : snapshot.devices)
        if (enabledAfter(d))
            list.push_back(&d);
    std::stable_sort(list.begin(), list.end(), [&](const OutputDevice* a, const OutputDevice* b) {
        return (a->id == main) > (b->id == main) || ((a->id == main) == (b->id == main) && rank(*a) < rank(*b));
    });
    std::vector<DisplayID> ids;
    for (const OutputDevice* d : list)
        ids.push_back(d->id);
    return ids;
}

std::map<DisplayID, OutputSettings> restoring(const OutputSnapshot& snapshot, const std::map<DisplayID, HeldOutput>& held,
                                              std::optional<std::vector<DisplayID>>* order)
{
    std::map<DisplayID, OutputSettings> settings;
    DisplayID main = 0;
    for (const auto& [id, h] : held) {
        const OutputDevice* d = snapshot.device(id);
        if (!d)
            continue;
        OutputSettings s;
        if (!h.enabled) {
            if (snapshot.online(id))
                s.enabled = false;
        } else {
            if (!snapshot.online(id))
                s.enabled = true;
            const auto it = std::find_if(d->modes.begin(), d->modes.end(), [&](const OutputMode& m) {
                return m.width == h.mode.width && m.height == h.mode.height && m.refresh == h.mode.refresh;
            });
            if (it != d->modes.end()) {
                const int index = int(it - d->modes.begin());
                if (index != d->currentMode || std::fabs(d->scale - h.scale) > 1e-6 || s.enabled)
                    s.mode = ModeChoice{index, h.scale};
            }
            if (d->x != h.x || d->y != h.y || s.enabled)
                s.position = std::pair{h.x, h.y};
            if (h.main)
                main = id;
        }
        if (s != OutputSettings{})
            settings[id] = s;
    }
    const DisplayID mainNow = snapshot.mainDisplay();
    std::vector<DisplayID> after = orderAfter(snapshot, settings, main);
    // A held output that was not the main display and is now gives the place back.
    if (!main && held.contains(mainNow) && !held.at(mainNow).main && after.size() > 1 && after.front() == mainNow)
        std::rotate(after.begin(), after.begin() + 1, after.end());
    const std::vector<DisplayID> before = orderAfter(snapshot, {}, 0);
    *order = after != before ? std::optional(after) : std::nullopt;
    return settings;
}

// ---- the application's side ----

GuardianLink::~GuardianLink()
{
    // The end of the socket tells the guardian to restore; it is reaped once it has.
    channel_.reset();
}

bool GuardianLink::hold(const std::vector<DisplayID>& displays, const OutputSnapshot& now)
{
    std::lock_guard guard(mutex_);
    for (DisplayID id : displays) {
        if (held_.contains(id))
            continue;
        const std::optional<HeldOutput> state = heldState(now, id);
        if (!state || (!channel_ && !start()) || !ask("hold", id))
            return false;
        held_[id] = *state;
    }
    return true;
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    for (DisplayID id : displays)
        if (held_.erase(id) && channel_)
            ask("release", id);
}

void GuardianLink::releaseSettled(const OutputSnapshot& now)
{
    std::lock_guard guard(mutex_);
    std::vector<DisplayID> settled;
    for (const auto& [id, state] : held_)
        if (heldState(now, id) == state)
            settled.push_back(id);
    for (DisplayID id : settled)
        if (held_.erase(id) && channel_)
            ask("release", id);
}

bool GuardianLink::start()
{
    if (lost_)
        return false;
    const std::optional<std::string> executable = ownExecutable();
    if (!executable)
        return false;
    std::string socket = socket_;
    if (socket.empty())
        if (const char* environment = std::getenv("WAYLAND_DISPLAY"))
            socket = environment;
    if (socket.empty())
        socket = "wayland-0";
    OwnedFd mine, theirs;
    if (!makeSocketPair(mine, theirs))
        return false;
    try {
        child_ = std::make_unique<ChildProcess>(*executable,
                                                std::vector<std::string>{*executable, kGuardianFlag, socket},
                                                theirs.get());
    } catch (...) {
        return false;
    }
    theirs.reset();
    if (receiveByte(mine.get(), kReadyMs) != std::uint8_t(guardian::kReady)) {
        // Closing our end ends it, should it come up after all.
        child_.reset();
        return false;
    }
    channel_ = std::move(mine);
    return true;
}

bool GuardianLink::ask(const char* verb, DisplayID id)
{
    const std::string line = std::string(verb) + " " + std::to_string(id) + "\n";
    if (!sendAll(channel_.get(), line)) {
        lose();
        return false;
    }
    const std::optional<std::uint8_t> reply = receiveByte(channel_.get(), kAnswerMs);
    if (!reply) {
        lose();
        return false;
    }
    return *reply == std::uint8_t(guardian::kYes);
}

void GuardianLink::lose()
{
    channel_.reset();
    child_.reset();
    if (!held_.empty())
        lost_ = true;
    held_.clear();
}

} // namespace vantile::platform::kde
