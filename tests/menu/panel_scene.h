#pragma once

#include "menu/footer_button.h"
#include "menu/item_list.h"
#include "menu/item_row.h"
#include "menu/menu_rows.h"
#include "menu/pill_slider.h"
#include "menu/quick_panel.h"
#include "menu/quick_screen.h"
#include "platform/sim/world_json.h"
#include "state/scene.h"

#include <QApplication>

#include <memory>
#include <vector>

extern const char* const kVantileDefaultWorld;

namespace vantile::test {

inline sim::WorldModel defaultWorld()
{
    return sim::parseWorld(kVantileDefaultWorld);
}

// The menu panel content on the state of a scene, 284 wide, with its reports recorded.
struct PanelScene : Scene {
    std::vector<double> measured;
    int closes = 0;
    std::unique_ptr<QuickPanel> panel;

    explicit PanelScene(sim::WorldModel model = defaultWorld(), bool start = true) : Scene(std::move(model))
    {
        if (start)
            ovra().start();
        panel = std::make_unique<QuickPanel>(
            ovra(), ovra().options(), [this](double h) { measured.push_back(h); }, [this] { ++closes; });
        panel->resize(284, 600);
        settle();
    }
    ~PanelScene()
    {
        // The views go before the state they show.
        panel.reset();
        QApplication::processEvents();
    }

    // Runs the state's due work and the panel's pending update.
    void settle()
    {
        scheduler.runUntilIdle();
        QApplication::processEvents();
        panel->refreshNow();
    }
    QuickScreen& section(DisplayID id)
    {
        QuickScreen* s = panel->section(id);
        if (!s)
            throw std::runtime_error("no section for the display");
        return *s;
    }
    void expand(DisplayID id)
    {
        DisplayKeys keys = ovra().expanded();
        keys.insert(listed(id).key);
        ovra().setExpanded(keys);
        settle();
    }
    void collapse(DisplayID id)
    {
        DisplayKeys keys = ovra().expanded();
        keys.erase(listed(id).key);
        ovra().setExpanded(keys);
        settle();
    }
    // The wanted panel height: the list's height rounded up, plus the footer.
    double wanted() const { return std::ceil(panel->listHeight()) + QuickPanel::kFooterHeight; }
};

} // namespace vantile::test
