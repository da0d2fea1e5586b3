/*
 * Answers per-display facts by forwarding each query to the display services of the current
 * platform, which is looked up afresh on every call. The EDID is the exception: it goes through
 * DisplayDetails::edid and so gets that function's identity and validity checks.
 */
#include "display/display_facts.h"

#include "display/display_details.h"
#include "platform/display_services.h"

namespace vantile {

std::uint32_t DisplayFacts::vendorNumber(DisplayID id) const
{
    return platform::current().displays().vendorNumber(id);
}

std::uint32_t DisplayFacts::modelNumber(DisplayID id) const
{
    return platform::current().displays().modelNumber(id);
}

platform::Size DisplayFacts::physicalSize(DisplayID id) const
{
    return platform::current().displays().screenSize(id);
}

Rect DisplayFacts::bounds(DisplayID id) const
{
    return platform::current().displays().bounds(id);
}

double DisplayFacts::rotation(DisplayID id) const
{
    return platform::current().displays().rotation(id);
}

std::optional<QByteArray> DisplayFacts::edid(const OvraDisplay& display) const
{
    return DisplayDetails::edid(display);
}

} // namespace vantile
