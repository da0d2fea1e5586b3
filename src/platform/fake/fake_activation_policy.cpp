/*
 * Stores each policy it is given and keeps every change in order.
 */
#include "platform/fake/shell_fakes.h"

namespace vantile::platform::fake {

void FakeActivationPolicy::set(Activation p)
{
    policy = p;
    changes.push_back(p);
}

} // namespace vantile::platform::fake
