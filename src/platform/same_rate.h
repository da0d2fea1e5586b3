#pragma once

#include <cmath>

// When two refresh rates are one. The platform layer matches modes by their rates as the
// display services and the model do, so the tolerances live here, where both reach them; the
// model's "same mode" (display/model.h) is built on them.
namespace vantile::platform {

// One timing read twice: a rate computed again from the same numbers differs only by the
// arithmetic (a mode found again after the list was read anew).
constexpr double kSameTimingRate = 0.001;
// Rates that agree once rounded to hundredths, as the window server's mode table and a stored
// favourite keep them: a renumbered or re-rounded mode is still the same mode.
constexpr double kSameRoundedRate = 0.005;
// Rates a person sees as one: the resolution slider offers the modes at the current rate. An X
// server lists the "60 Hz" of a monitor as 59.95, 59.96, 60.00 or 60.02 from one size to the
// next, while 59.94 Hz is a rate of its own (television's).
constexpr double kSameShownRate = 0.05;

// Never true for a rate that is not a number.
inline bool sameRate(double a, double b, double tolerance) { return std::fabs(a - b) < tolerance; }

} // namespace vantile::platform
