#pragma once

#include <functional>

namespace vantile {

// Asked by the hardware layer before each step: true while the operation is still wanted.
// An empty callback always wants it.
using OVAbortCallback = std::function<bool()>;

} // namespace vantile
