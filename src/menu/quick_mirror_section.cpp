/*
 * Adds the Mirror Display row and its indented item list. On render while the section is open, it
 * rebuilds the choices: extend first, then one per target display, keyed by its id.
 */
#include "menu/quick_mirror_section.h"

#include "menu/item_list.h"
#include "state/ovra_state.h"

namespace vantile {

QuickMirrorSection::QuickMirrorSection(OvraState& ovra, QuickBlock& block) : ovra_(ovra), block_(block)
{
    block_.addSectionRow(QuickRows::MirrorRow, QuickSection::mirror, QStringLiteral("Mirror Display"),
                         QStringLiteral("rectangle.on.rectangle"));
    block_.addItems(QuickSection::mirror, 20, 0);
}

void QuickMirrorSection::render(const QuickFrame& frame)
{
    if (frame.open != QuickSection::mirror)
        return;
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    std::vector<ItemSpec> specs;
    // Extend is marked when the display has no mirror source. A target is marked when it is that
    // source, and choosing it calls mirror with that display.
    specs.push_back({QStringLiteral("extend"), QStringLiteral("Extend Desktop"), !screen.mirrorSource, QString(),
                     [ovra, screen] { ovra->mirror(screen, std::nullopt); }});
    for (const OvraDisplay& d : frame.targets)
        specs.push_back({QStringLiteral("display:") + QString::number(d.id), d.name, screen.mirrorSource == d.id,
                         QString(), [ovra, screen, d] { ovra->mirror(screen, d); }});
    block_.items(QuickSection::mirror)->sync(specs);
}

} // namespace vantile
