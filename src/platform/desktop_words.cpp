/*
 * Names the current platform's desktop for messages, and keeps a per-thread refusal reason until
 * it is taken.
 */
#include "platform/desktop_words.h"

#include "platform/display_services.h"

#include <utility>

namespace vantile::platform {
namespace {

thread_local std::string refusal;

} // namespace

std::string desktopName()
{
    return current().desktopName();
}

std::string desktopSubject()
{
    std::string name = desktopName();
    // Only an ASCII lowercase first letter is raised; other names pass unchanged.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = char(name[0] - 'a' + 'A');
    return name;
}

void noteRefusal(std::string reason)
{
    refusal = std::move(reason);
}

std::string takeRefusal()
{
    return std::exchange(refusal, {});
}

} // namespace vantile::platform
