/*
 * Answers login-item calls from values a test sets, logging each call before it can fail.
 */
#include "platform/fake/shell_fakes.h"

#include <stdexcept>

namespace vantile::platform::fake {

void FakeLoginItems::registerItem()
{
    calls.push_back("register");
    // The call is already recorded when it throws, and current keeps its old value.
    if (registerError)
        throw std::runtime_error(*registerError);
    current = afterRegister;
}

void FakeLoginItems::unregisterItem()
{
    calls.push_back("unregister");
    if (unregisterError)
        throw std::runtime_error(*unregisterError);
    current = afterUnregister;
}

LoginItemStatus FakeLoginItems::status()
{
    calls.push_back("status");
    return current;
}

void FakeLoginItems::openApprovalSettings()
{
    calls.push_back("approval");
}

} // namespace vantile::platform::fake
