/*
 * Creates fake status items, copying statusArea at creation and keeping a pointer to the newest
 * one.
 */
#include "platform/fake/shell_fakes.h"

namespace vantile::platform::fake {

std::unique_ptr<StatusItem> FakeShellServices::createStatusItem()
{
    auto item = std::make_unique<FakeStatusItem>();
    item->inStatusArea = statusArea;
    statusItem = item.get();
    return item;
}

} // namespace vantile::platform::fake
