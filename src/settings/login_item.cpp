/*
 * Turns the login item on or off and answers what the switch should show afterwards.
 */
#include "settings/login_item.h"

#include "state/ovra_state.h"

#include <exception>

namespace vantile::settings {

using platform::LoginItemStatus;

bool applyLoginItem(bool on, platform::LoginItems& items, OvraState& ovra)
{
    try {
        if (on)
            items.registerItem();
        else
            items.unregisterItem();
    } catch (const std::exception& error) {
        // A failure becomes the state's notice and, when a message handler is set, is also shown
        // at once.
        const QString text = QString::fromUtf8(error.what());
        ovra.setNotice(text);
        if (ovra.showMessage)
            ovra.showMessage(text);
        // The switch falls back to the real state.
        return items.status() == LoginItemStatus::Enabled;
    }
    const bool login = items.status() == LoginItemStatus::Enabled;
    // Status is read again here, so an item awaiting approval answers false.
    if (items.status() == LoginItemStatus::RequiresApproval)
        items.openApprovalSettings();
    return login;
}

} // namespace vantile::settings
