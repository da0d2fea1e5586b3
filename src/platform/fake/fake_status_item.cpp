/*
 * Stores image settings and turns a test press into a StatusPress for the handler, dropping it
 * when none is set.
 */
#include "platform/fake/shell_fakes.h"

#include <string>

namespace vantile::platform::fake {

void FakeStatusItem::setImage(const std::string& name, bool isTemplate)
{
    image = name;
    imageIsTemplate = isTemplate;
}

void FakeStatusItem::press(PressKind kind, Point pointer, double timestamp)
{
    if (handler_)
        handler_(StatusPress{kind, timestamp, pointer});
}

} // namespace vantile::platform::fake
