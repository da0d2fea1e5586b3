/*
 * Creates the four trailing action rows once, then on each render rebinds their icons, enabled
 * state, titles and actions to the display being shown. Every action captures the display by value
 * and the state object by pointer, so a row acts on the display as it was at the last render.
 */
#include "menu/quick_display_actions.h"

#include "menu/menu_rows.h"
#include "menu/quick_screen.h"
#include "state/ovra_state.h"

namespace vantile {

QuickDisplayActions::QuickDisplayActions(OvraState& ovra, QuickBlock& block) : ovra_(ovra), block_(block)
{
    block_.addActionRow(QuickRows::HiDPIRow, QStringLiteral("High Resolution (HiDPI)"), QStringLiteral("sparkle"));
    block_.addActionRow(QuickRows::MainDisplayRow, QStringLiteral("Set as Main Display"), QStringLiteral("m.circle"));
    block_.addActionRow(QuickRows::HdrRow, QStringLiteral("Enable HDR Mode"), QStringLiteral("sun.max.fill"));
    block_.addActionRow(QuickRows::InformationRow, QStringLiteral("Display Information"), QStringLiteral("info.circle"));
}

void QuickDisplayActions::render(const QuickFrame& frame)
{
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    const std::optional<OvraMode>& current = screen.current;

    MenuAction* hidpi = block_.row(QuickRows::HiDPIRow);
    hidpi->setIcon(current && current->isHiDPI() ? QStringLiteral("sparkles") : QStringLiteral("sparkle"));
    // HiDPI switches straight to the counterpart mode when hidpiCounterpart finds one, and
    // otherwise opens the mode list if showModes is set.
    hidpi->setAction([ovra, screen] {
        if (std::optional<OvraMode> counterpart = hidpiCounterpart(screen))
            ovra->changeMode(screen, *counterpart);
        else if (ovra->showModes)
            ovra->showModes(screen);
    });

    MenuAction* main = block_.row(QuickRows::MainDisplayRow);
    main->setIcon(screen.isMain ? QStringLiteral("m.circle.fill") : QStringLiteral("m.circle"));
    // The row is disabled for the display that already is main and for one that has a mirror
    // source.
    main->setEnabled(!screen.mirrorSource && !screen.isMain);
    main->setAction([ovra, screen] { ovra->makeMain(screen); });

    // Without an HDR value the HDR row keeps its previous title and action.
    if (frame.row.hdr) {
        MenuAction* row = block_.row(QuickRows::HdrRow);
        row->setTitle(*frame.row.hdr ? QStringLiteral("Disable HDR Mode") : QStringLiteral("Enable HDR Mode"));
        row->setAction([ovra, screen] { ovra->toggleHDR(screen); });
    }

    block_.row(QuickRows::InformationRow)->setAction([ovra, screen] {
        if (ovra->showInfo)
            ovra->showInfo(screen);
    });
}

} // namespace vantile
