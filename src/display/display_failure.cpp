#include "display/display_failure.h"

namespace vantile {

void DisplayFailure::check(std::int32_t code, const QString& action)
{
    if (code != 0)
        throw DisplayFailure(QStringLiteral("macOS could not %1 (Quartz error %2).").arg(action).arg(code));
}

} // namespace vantile
