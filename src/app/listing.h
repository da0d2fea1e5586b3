#pragma once

#include "display/model.h"

#include <string>
#include <vector>

namespace vantile {

// The "--list-displays" document for a list of displays, without the final line feed.
std::string displayListingJson(const std::vector<OvraDisplay>& displays);

// Lists the online displays on standard output; on failure the error's sentence goes to
// standard error. Returns the process exit status.
int runDisplayListing();

} // namespace vantile
