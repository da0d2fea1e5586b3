#include "app/listing.h"

#include "app/pretty_json.h"
#include "display/display_state.h"
#include "platform/display_services.h"
#include "platform/file_kit.h"
#include "platform/platform_notice.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace vantile {

using platform::writeAll;

std::string displayListingJson(const std::vector<OvraDisplay>& displays)
{
    JsonValue::Array list;
    for (const OvraDisplay& d : displays) {
        JsonValue::Object entry;
        entry["name"] = d.name.toStdString();
        entry["id"] = d.id;
        entry["builtIn"] = d.builtIn;
        entry["main"] = d.isMain;
        entry["availableModes"] = std::int64_t(d.modes.size());
        entry["activeMode"] = d.current ? d.current->modeLabel().toStdString() : std::string("Unknown");
        list.emplace_back(std::move(entry));
    }
    return JsonValue(std::move(list)).pretty();
}

int runDisplayListing()
{
    // The listing is one look at the displays: one picture of them answers every read, instead
    // of a round trip to the desktop before each.
    platform::current().holdOneLook();
    // A desktop whose displays cannot be configured lists none: it says so instead.
    if (auto notice = platform::platformNotice()) {
        writeAll(STDERR_FILENO, *notice + "\n");
        return 1;
    }
    std::string json;
    try {
        json = displayListingJson(DisplaySystem::list());
    } catch (const std::exception& e) {
        writeAll(STDERR_FILENO, std::string("vantile: ") + e.what() + "\n");
        return 1;
    }
    // A reader that went away is a failure to report, not a signal that ends the process.
    std::signal(SIGPIPE, SIG_IGN);
    int failure = writeAll(STDOUT_FILENO, json);
    if (failure == 0)
        failure = writeAll(STDOUT_FILENO, "\n");
    if (failure == 0)
        return 0;
    writeAll(STDERR_FILENO, std::string("vantile: the display list could not be written to standard output (") + std::strerror(failure) + ").\n");
    return 1;
}

} // namespace vantile
