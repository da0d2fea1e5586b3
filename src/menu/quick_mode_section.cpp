/*
 * Adds the Display Mode and Refresh Rate rows, each with an indented item list, and on render
 * fills only the list of the open section. The mode list runs favourites, then the slider modes in
 * reverse, then a link to all modes and, given a current mode, a favourite toggle. The rate list
 * holds the refresh modes. A choice is marked when it matches the current mode, and choosing it
 * switches the display to that mode.
 */
#include "menu/quick_mode_section.h"

#include "menu/item_list.h"
#include "menu/quick_screen.h"
#include "state/ovra_state.h"

#include <algorithm>

namespace vantile {

QuickModeSection::QuickModeSection(OvraState& ovra, QuickBlock& block) : ovra_(ovra), block_(block)
{
    block_.addSectionRow(QuickRows::DisplayModeRow, QuickSection::modes, QStringLiteral("Display Mode"),
                         QStringLiteral("macwindow"));
    block_.addItems(QuickSection::modes, 20, 0);
    block_.addSectionRow(QuickRows::RefreshRateRow, QuickSection::refresh, QStringLiteral("Refresh Rate"),
                         QStringLiteral("wave.3.right"));
    block_.addItems(QuickSection::refresh, 20, 0);
}

void QuickModeSection::render(const QuickFrame& frame)
{
    if (frame.open == QuickSection::modes)
        renderModes(frame);
    if (frame.open == QuickSection::refresh)
        renderRates(frame);
}

void QuickModeSection::renderModes(const QuickFrame& frame)
{
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    const std::optional<OvraMode>& current = screen.current;
    // Marking uses modesMatch rather than identity, and nothing is marked when there is no current
    // mode.
    auto marked = [&current](const OvraMode& m) { return current && modesMatch(*current, m); };
    // change builds a fresh callback per mode, copying the state pointer, display and mode so each
    // item keeps its own.
    auto change = [ovra, screen](const OvraMode& m) { return [ovra, screen, m] { ovra->changeMode(screen, m); }; };

    std::vector<ItemSpec> specs;
    for (const FavoriteMode& favorite : frame.row.favorites) {
        auto listed = std::find_if(screen.modes.begin(), screen.modes.end(),
                                   [&favorite](const OvraMode& m) { return modesMatch(m, favorite.mode); });
        // A favourite whose mode is not in the display's list is skipped; the listed mode, not the
        // stored one, is shown and applied.
        if (listed == screen.modes.end())
            continue;
        specs.push_back({QStringLiteral("favorite:") + favorite.id.toString(), listed->modeLabel(), marked(*listed),
                         QStringLiteral("star"), change(*listed)});
    }
    const std::vector<OvraMode> steps = screen.sliderModes();
    // sliderModes is walked from its end, so its last mode comes first.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        specs.push_back({QStringLiteral("mode:") + QString::number(it->id), modeSizeText(*it), marked(*it), QString(),
                         change(*it)});
    specs.push_back({QStringLiteral("all"), QStringLiteral("All Display Modes…"), false,
                     QStringLiteral("line.3.horizontal.decrease.circle"), [ovra, screen] {
                         if (ovra->showModes)
                             ovra->showModes(screen);
                     }});
    // The toggle appears only with a current mode, and its title tells whether that mode is
    // already a favourite.
    if (current) {
        const OvraMode mode = *current;
        specs.push_back({QStringLiteral("favorite-current"),
                         ovra_.isFavorite(screen, mode) ? QStringLiteral("Remove Current Favorite")
                                                        : QStringLiteral("Favorite Current Mode"),
                         false, QStringLiteral("star"), [ovra, screen, mode] { ovra->toggleFavorite(screen, mode); }});
    }
    block_.items(QuickSection::modes)->sync(specs);
}

void QuickModeSection::renderRates(const QuickFrame& frame)
{
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    const std::optional<OvraMode>& current = screen.current;
    std::vector<ItemSpec> specs;
    for (const OvraMode& m : screen.refreshModes())
        specs.push_back({QStringLiteral("mode:") + QString::number(m.id), m.rateLabel(), current && modesMatch(*current, m),
                         QString(), [ovra, screen, m] { ovra->changeMode(screen, m); }});
    block_.items(QuickSection::refresh)->sync(specs);
}

} // namespace vantile
