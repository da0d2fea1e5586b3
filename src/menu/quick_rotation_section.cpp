/*
 * Fills the Screen Rotation section's item list with one entry per angle the state's row offers
 * for the display. An entry is marked where it equals the angle the display reports now, and
 * picking it asks the state to rotate to that angle.
 */
#include "menu/quick_rotation_section.h"

#include "menu/item_list.h"
#include "menu/quick_screen.h"
#include "state/ovra_state.h"

namespace vantile {

QuickRotationSection::QuickRotationSection(OvraState& ovra, QuickBlock& block) : ovra_(ovra), block_(block)
{
    block_.addSectionRow(QuickRows::RotationRow, QuickSection::rotation, QStringLiteral("Screen Rotation"),
                         QStringLiteral("rotate.right"));
    block_.addItems(QuickSection::rotation, 20, 0);
}

void QuickRotationSection::render(const QuickFrame& frame)
{
    // Nothing is synced while the section is closed or the display offers no angles, so the list
    // keeps what it last showed.
    if (frame.open != QuickSection::rotation || frame.row.rotations.empty())
        return;
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    // Read live: the angle the display shows now, not the one last published.
    const int now = wholeDegrees(ovra_.facts().rotation(screen.id));
    std::vector<ItemSpec> specs;
    // Each item is keyed "angle:" plus the number, so 90 gives "angle:90", labelled "90°" and
    // marked when it equals now.
    for (int angle : frame.row.rotations)
        specs.push_back({QStringLiteral("angle:") + QString::number(angle), QString::number(angle) + QStringLiteral("°"),
                         angle == now, QString(), [ovra, screen, angle] { ovra->rotate(screen, angle); }});
    block_.items(QuickSection::rotation)->sync(specs);
}

} // namespace vantile
