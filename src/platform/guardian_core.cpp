/*
 * Runs the guardian's side of the talk. serve announces readiness, then polls the application's
 * socket, and optionally the server, until one of them ends. receive cuts the bytes into lines,
 * answer parses each line and passes it to the HeldTable registered for its kind, and restore puts
 * every table back. Tables must be registered with guard before serving.
 */
#include "platform/guardian_core.h"

#include "platform/local_process.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <poll.h>
#include <unistd.h>

namespace vantile::platform {

std::optional<GuardianRequest> parseGuardianRequest(std::string_view line)
{
    // The verb is everything before the first space, so "hold-ramp 7" gives verb "hold-ramp" and
    // id 7; a second space ends up in the id text and fails the digit check.
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = line.substr(space + 1);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Ten digits is the width of the largest uint32; "4294967296" passes this check, but
    // from_chars below reports it out of range.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), digit))
        return std::nullopt;
    std::uint32_t id = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size() || id == 0)
        return std::nullopt;
    return GuardianRequest{line.substr(0, space), id};
}

void GuardianCore::guard(std::string kind, HeldTable& table, bool settles)
{
    kinds_.push_back({std::move(kind), &table, settles});
}

char GuardianCore::answer(std::string_view line)
{
    const std::optional<GuardianRequest> request = parseGuardianRequest(line);
    if (!request)
        return guardian::kNo;
    // A verb matches only as the action followed directly by the kind's name: "hold-ramp" matches
    // kind "-ramp" but not kind "", whose sizes add up to four.
    auto is = [&](std::string_view action, const Kind& kind) {
        return request->verb.size() == action.size() + kind.name.size() && request->verb.starts_with(action)
            && request->verb.ends_with(kind.name);
    };
    auto reply = [](bool yes) { return yes ? guardian::kYes : guardian::kNo; };
    // The first registered kind that matches wins; release always answers 'y', and settle for a
    // kind without it ends in 'n'.
    for (const Kind& kind : kinds_) {
        if (is("hold", kind))
            return reply(kind.table->hold(request->id));
        if (is("release", kind)) {
            kind.table->release(request->id);
            return guardian::kYes;
        }
        if (kind.settles && is("settle", kind))
            return reply(kind.table->settle(request->id));
    }
    return guardian::kNo;
}

void GuardianCore::receive(std::string_view bytes, const std::function<void(char)>& reply)
{
    for (const char c : bytes) {
        if (c != '\n') {
            // A line of exactly 64 characters is still answered; the 65th sets the flag, and
            // everything up to the newline is dropped.
            if (line_.size() == guardian::kLineLimit)
                overlong_ = true;
            if (!overlong_)
                line_.push_back(c);
            continue;
        }
        const char answered = overlong_ ? guardian::kNo : answer(line_);
        line_.clear();
        overlong_ = false;
        reply(answered);
    }
}

void GuardianCore::restore()
{
    for (const Kind& kind : kinds_)
        kind.table->restore();
}

int GuardianCore::serve(int channel, int server, const std::function<bool()>& serverAlive)
{
    if (!sendByte(channel, std::uint8_t(guardian::kReady)))
        return 1;
    // When the application is gone the next read says so.
    auto reply = [channel](char answered) { sendByte(channel, std::uint8_t(answered)); };
    char buffer[512];
    for (;;) {
        pollfd fds[2] = {{channel, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(fds, server >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            restore();
            return 1;
        }
        // The server gone, nothing is left to restore.
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))
            return 0;
        // The server is checked before the channel, so when both report, a dead server ends the
        // guardian without restoring.
        if ((fds[1].revents & POLLIN) && serverAlive && !serverAlive())
            return 0;
        if (!fds[0].revents)
            continue;
        const ssize_t got = ::read(channel, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file, or a read error other than an interruption or no data yet, means the
        // application has gone; only here and on a poll failure is anything restored.
        if (got <= 0) {
            // The application has gone, whichever way.
            restore();
            return 0;
        }
        receive(std::string_view(buffer, std::size_t(got)), reply);
    }
}

} // namespace vantile::platform
