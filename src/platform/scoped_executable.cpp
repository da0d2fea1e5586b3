/*
 * Answers the program's own path from /proc/self/exe unless a ScopedExecutable has set an
 * override. Scopes nest: each one saves the previous override under the mutex and puts it back
 * when it ends.
 */
#include "platform/local_process.h"

#include <climits>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace vantile::platform {
namespace {

std::mutex executableMutex;
// The outer optional says whether an override is set; the inner one is its answer, so a scope can
// force "no executable".
std::optional<std::optional<std::string>> executableOverride;

} // namespace

std::optional<std::string> ownExecutable()
{
    {
        std::lock_guard guard(executableMutex);
        if (executableOverride)
            return *executableOverride;
    }
    std::string path(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // A link that fills the whole buffer may be cut short, so it is refused.
    if (n <= 0 || std::size_t(n) >= path.size())
        return std::nullopt;
    path.resize(std::size_t(n));
    return path;
}

ScopedExecutable::ScopedExecutable(std::optional<std::string> path)
{
    std::lock_guard guard(executableMutex);
    previous_ = std::exchange(executableOverride, std::optional<std::optional<std::string>>(std::move(path)));
}

ScopedExecutable::~ScopedExecutable()
{
    std::lock_guard guard(executableMutex);
    executableOverride = std::move(previous_);
}

} // namespace vantile::platform
