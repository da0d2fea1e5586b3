#include "platform/x11/x11_guardian.h"

#include "platform/x11/randr_connection.h"
#include "platform/x11/x11_configurator.h"
#include "platform/x11/x11_transfer_tables.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <poll.h>
#include <string_view>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

namespace vantile::platform::x11 {
namespace {

constexpr int kChannel = STDIN_FILENO;
// A guardian that does not reach its X server within this time is not had.
constexpr int kReadyMs = 10000;
constexpr int kAnswerMs = 5000;

// An output or CRTC id: decimal digits only, not 0.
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

// What one output showed right before the application-only changes of it that are in force.
struct Held {
    bool on = false;
    std::uint32_t mode = 0;
    int x = 0;
    int y = 0;
    std::uint16_t rotation = 1;
    DisplayID mirror = 0;
    bool primary = false;
};

class Guardian {
public:
    Guardian(RandrConnection& connection, X11Configurator& configurator)
        : connection_(connection)
        , configurator_(configurator)
    {
    }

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
        if (verb == "hold-ramp")
            return holdRamps(*id) ? guardian::kYes : guardian::kNo;
        if (verb == "release") {
            held_.erase(*id);
            return guardian::kYes;
        }
        if (verb == "settle")
            return settle(*id) ? guardian::kYes : guardian::kNo;
        if (verb == "release-ramp") {
            ramps_.erase(*id);
            return guardian::kYes;
        }
        return guardian::kNo;
    }

    // Drops the server's notices that woke us; false when the server is gone.
    bool serverAlive()
    {
        {
            auto lock = connection_.lock();
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_.raw()))
                std::free(event);
            if (xcb_connection_has_error(connection_.raw()))
                return false;
        }
        connection_.invalidate();
        return true;
    }

    void restore()
    {
        // A change by another client between reading the screen and the update makes the server
        // refuse it: read again and retry a few times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            connection_.invalidate();
            auto snap = connection_.snapshot();
            if (!snap)
                return;
            const std::map<DisplayID, X11Configurator::Pending> settings = restoring(*snap);
            if (settings.empty() || configurator_.applyUnscoped(settings) != kFailure)
                break;
        }
        // The ramps go back to their CRTCs, wherever the outputs are now; a CRTC whose ramp has
        // another length since is left alone.
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap)
            return;
        auto lock = connection_.lock();
        for (const auto& [crtc, ramps] : ramps_) {
            auto it = snap->crtcs.find(crtc);
            if (it != snap->crtcs.end() && it->second.gammaSize == ramps.red.size())
                setRamps(connection_.raw(), crtc, ramps);
        }
    }

private:
    bool hold(DisplayID id)
    {
        if (held_.contains(id))
            return true;
        connection_.invalidate();
        auto snap = connection_.snapshot();
        const RandrOutput* o = snap ? snap->output(id) : nullptr;
        if (!o)
            return false;
        Held h;
        if (snap->online(id)) {
            const RandrCrtc& c = *snap->crtcOf(*o);
            h = {true, c.mode, c.x, c.y, c.rotation, snap->mirrorSource(id), snap->primary == id};
        }
        held_[id] = h;
        return true;
    }

    // Forgets the output when it shows what is held for it; whether it is held no longer.
    bool settle(DisplayID id)
    {
        auto it = held_.find(id);
        if (it == held_.end())
            return true;
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap || !shows(*snap, id, it->second))
            return false;
        held_.erase(it);
        return true;
    }

    // Whether the output shows the held state, in what a restore would put back.
    static bool shows(const RandrSnapshot& snap, DisplayID id, const Held& h)
    {
        const RandrOutput* o = snap.online(id);
        if (!h.on || !o)
            return !h.on && !o;
        const RandrCrtc& c = *snap.crtcOf(*o);
        return c.mode == h.mode && c.x == h.x && c.y == h.y && snap.mirrorSource(id) == h.mirror
            && (snap.primary == id) == h.primary;
    }

    bool holdRamps(std::uint32_t crtc)
    {
        if (ramps_.contains(crtc))
            return true;
        connection_.invalidate();
        auto snap = connection_.snapshot();
        if (!snap || !snap->crtcs.contains(crtc))
            return false;
        std::optional<GammaRamps> now;
        {
            auto lock = connection_.lock();
            now = currentRamps(connection_.raw(), crtc);
        }
        if (!now || now->red.empty())
            return false;
        ramps_[crtc] = std::move(*now);
        return true;
    }

    std::map<DisplayID, X11Configurator::Pending> restoring(const RandrSnapshot& snap) const
    {
        auto shownAfter = [&](DisplayID d) {
            auto it = held_.find(d);
            return it != held_.end() ? it->second.on && snap.output(d) : snap.online(d) != nullptr;
        };
        std::map<DisplayID, X11Configurator::Pending> settings;
        for (const auto& [id, h] : held_) {
            const RandrOutput* o = snap.output(id);
            if (!o)
                continue;
            X11Configurator::Pending p;
            if (!h.on) {
                if (!snap.online(id))
                    continue;
                p.enabled = false;
                settings[id] = p;
                continue;
            }
            // The rotation of a shown output is not the application's to undo (rotations are
            // made by the rotation worker, for the session); one switched back on gets its own.
            if (!snap.online(id)) {
                p.enabled = true;
                p.rotation = h.rotation;
            }
            if (std::find(o->modes.begin(), o->modes.end(), h.mode) != o->modes.end())
                p.mode = h.mode;
            if (h.mirror && h.mirror != id && shownAfter(h.mirror))
                p.mirror = h.mirror;
            else
                p.origin = std::pair{h.x, h.y};
            p.primary = h.primary;
            settings[id] = p;
        }
        return settings;
    }

    RandrConnection& connection_;
    X11Configurator& configurator_;
    std::map<DisplayID, Held> held_;
    std::map<std::uint32_t, GammaRamps> ramps_; // by CRTC
};

int runGuardian(const std::string& display)
{
    auto connection = RandrConnection::open(display, nullptr);
    if (!connection)
        return 1;
    X11Configurator configurator(*connection, display);
    Guardian guardian(*connection, configurator);
    if (!sendByte(kChannel, std::uint8_t(guardian::kReady)))
        return 1;

    const int server = xcb_get_file_descriptor(connection->raw());
    std::string line;
    bool overlong = false;
    char buffer[512];
    for (;;) {
        pollfd fds[2] = {{kChannel, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            guardian.restore();
            return 1;
        }
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))
            return 0;
        if ((fds[1].revents & POLLIN) && !guardian.serverAlive())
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

GuardianLink::~GuardianLink()
{
    // The end of the socket tells the guardian to restore; it is reaped once it has.
    socket_.reset();
}

bool GuardianLink::hold(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    bool ok = true;
    for (DisplayID display : displays)
        if (!hold("hold", display, held_)) {
            ok = false;
            break;
        }
    // One holding of the displays held now (also those of a refused change, which the next
    // settling lets go), joined with every older one they share a display with.
    std::set<DisplayID> holding;
    for (DisplayID display : displays)
        if (held_.contains(display))
            holding.insert(display);
    std::erase_if(holdings_, [&](const std::set<DisplayID>& older) {
        if (std::none_of(older.begin(), older.end(), [&](DisplayID d) { return holding.contains(d); }))
            return false;
        holding.insert(older.begin(), older.end());
        return true;
    });
    if (!holding.empty())
        holdings_.push_back(std::move(holding));
    return ok;
}

void GuardianLink::release(const std::vector<DisplayID>& displays)
{
    std::lock_guard guard(mutex_);
    std::vector<std::set<DisplayID>> kept;
    for (std::set<DisplayID>& holding : std::exchange(holdings_, {})) {
        if (std::none_of(displays.begin(), displays.end(), [&](DisplayID d) { return holding.contains(d); })) {
            kept.push_back(std::move(holding));
            continue;
        }
        for (DisplayID display : holding)
            release("release", display, held_);
    }
    if (socket_)
        holdings_ = std::move(kept);
}

void GuardianLink::settle()
{
    std::lock_guard guard(mutex_);
    const std::set<DisplayID> held = held_;
    for (DisplayID display : held) {
        if (!socket_)
            return;
        if (!ask("settle", display))
            continue;
        held_.erase(display);
        for (std::set<DisplayID>& holding : holdings_)
            holding.erase(display);
        std::erase_if(holdings_, [](const std::set<DisplayID>& holding) { return holding.empty(); });
    }
}

bool GuardianLink::holdRamps(std::uint32_t crtc)
{
    std::lock_guard guard(mutex_);
    return hold("hold-ramp", crtc, heldRamps_);
}

void GuardianLink::releaseRamps(std::uint32_t crtc)
{
    std::lock_guard guard(mutex_);
    release("release-ramp", crtc, heldRamps_);
}

bool GuardianLink::hold(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    if (held.contains(id))
        return true;
    if (!socket_ && !start())
        return false;
    if (!ask(verb, id))
        return false;
    held.insert(id);
    return true;
}

void GuardianLink::release(const char* verb, std::uint32_t id, std::set<std::uint32_t>& held)
{
    if (held.erase(id) && socket_)
        ask(verb, id);
}

bool GuardianLink::start()
{
    if (lost_)
        return false;
    const std::optional<std::string> executable = ownExecutable();
    if (!executable)
        return false;
    std::string display = display_;
    if (display.empty())
        if (const char* environment = std::getenv("DISPLAY"))
            display = environment;
    OwnedFd mine, theirs;
    if (!makeSocketPair(mine, theirs))
        return false;
    try {
        child_ = std::make_unique<ChildProcess>(*executable,
                                                std::vector<std::string>{*executable, kGuardianFlag, display},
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
    socket_ = std::move(mine);
    return true;
}

bool GuardianLink::ask(const char* verb, std::uint32_t id)
{
    const std::string line = std::string(verb) + " " + std::to_string(id) + "\n";
    if (!sendAll(socket_.get(), line)) {
        lose();
        return false;
    }
    const std::optional<std::uint8_t> reply = receiveByte(socket_.get(), kAnswerMs);
    if (!reply) {
        lose();
        return false;
    }
    return *reply == std::uint8_t(guardian::kYes);
}

void GuardianLink::lose()
{
    socket_.reset();
    child_.reset();
    if (!held_.empty() || !heldRamps_.empty())
        lost_ = true;
    held_.clear();
    holdings_.clear();
    heldRamps_.clear();
}

} // namespace vantile::platform::x11
