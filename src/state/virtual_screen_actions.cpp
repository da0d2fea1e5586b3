#include "state/ovra_state.h"

namespace vantile {

void OvraState::removeVirtual(const OvraDisplay& display)
{
    if (!current(display))
        return;
    if (!virtualScreens_.displayIDs().contains(display.id))
        return;
    if (previewOpen())
        finishPreview(false);
    virtualScreens_.release(display.id);
    queueRefresh();
}

} // namespace vantile
