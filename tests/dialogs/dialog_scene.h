#pragma once

#include "async/virtual_scheduler.h"
#include "platform/fake/shell_fakes.h"
#include "state/ovra_state.h"
#include "state/user_defaults.h"

#include "support/state_probe.h"
#include "support/temp_dir.h"
#include "support/worlds.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vantile::test {

// The state on a world in memory (the default world unless a test brings its own) and virtual
// time, with fake file panels and file manager, and the messages it shows recorded.
struct DialogScene {
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    TempDir dir;
    InstalledWorld installed;
    sim::World& world;
    UserDefaults defaults;
    platform::fake::FakeFilePanels panels;
    platform::fake::FakeFileManager files;
    std::unique_ptr<OvraState> state;
    std::vector<QString> messages;
    int presented = 0;

    explicit DialogScene(sim::WorldModel model = sim::World::defaultModel())
        : installed(std::move(model))
        , world(installed.world())
        , defaults(std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat))
    {
        world.setClock([this] { return std::int64_t(scheduler.now().count()); });
        installed.platform().configurator().setDelivery([this](std::int64_t delayMs, std::function<void()> work) {
            scheduler.postAfter(std::chrono::milliseconds(delayMs), std::move(work));
        });
        state = std::make_unique<OvraState>(defaults);
        state->showMessage = [this](const QString& text) {
            EXPECT_EQ(state->notice(), text) << "the notice is set before the message shows";
            messages.push_back(text);
        };
        state->presentPreview = [this] { ++presented; };
        state->reload();
    }
    ~DialogScene()
    {
        state.reset();
        scheduler.runUntilIdle();
    }

    OvraState& ovra() { return *state; }
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : state->displays())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    // The world changes and the state lists the displays again; the views catch up on the
    // next turn of the event loop.
    void change(const std::function<void(sim::WorldModel&)>& edit)
    {
        world.edit(edit);
        republish();
    }
    void republish()
    {
        state->reload();
        settle();
    }
    void settle()
    {
        scheduler.runUntilIdle();
        QApplication::processEvents();
    }
};

// Saves a view as a PNG among the build's artefacts.
inline void saveScreenshot(QWidget& view, const QString& name)
{
    const QString folder = QStringLiteral(VANTILE_ARTEFACTS);
    QDir().mkpath(folder);
    EXPECT_TRUE(view.grab().save(folder + QLatin1Char('/') + name)) << name.toStdString();
}

} // namespace vantile::test

namespace vantile::test {

// A one-block EDID 1.4 of the vendor and product, its checksum right.
inline std::vector<std::uint8_t> edidOf(std::uint32_t vendor, std::uint32_t product, std::uint8_t seed = 0x21)
{
    std::vector<std::uint8_t> edid(128, 0);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[8] = std::uint8_t(vendor >> 8);
    edid[9] = std::uint8_t(vendor);
    edid[10] = std::uint8_t(product);
    edid[11] = std::uint8_t(product >> 8);
    edid[18] = 1;
    edid[19] = 4;
    edid[20] = seed;
    unsigned sum = 0;
    for (std::size_t i = 0; i < 127; ++i)
        sum += edid[i];
    edid[127] = std::uint8_t((256 - sum % 256) % 256);
    return edid;
}

} // namespace vantile::test
