#pragma once

// The display services on a KDE Plasma compositor: kwin_wayland with its virtual backend and
// two outputs side by side (see KwinCompositor), the KDE platform installed in this process and
// chosen by the programs it starts, and virtual time for the preview's rechecks.

#include "async/virtual_scheduler.h"
#include "display/display_state.h"
#include "platform/local_process.h"

#ifdef VANTILE_HAVE_KDE_PLATFORM

#include "platform/kde/kde_platform.h"
#include "support/kwin_compositor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantile::test {

class KdeScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        kwin_ = KwinCompositor::start(&why);
        if (!kwin_)
            GTEST_SKIP() << "The KDE scenarios need kwin_wayland: " << why;
        environment_.emplace(*kwin_);
        platform_ = platform::kde::KdePlatform::open(kwin_->socket(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
        observer_ = platform::kde::OutputConnection::open(kwin_->socket(), &why);
        ASSERT_TRUE(observer_) << why;
    }

    platform::DisplayServices& displays() { return platform_->displays(); }

    OvraDisplay listed(const std::string& name)
    {
        for (OvraDisplay& d : DisplaySystem::list())
            if (d.name.toStdString() == name)
                return d;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    OvraMode modeOfSize(const OvraDisplay& display, int width, int height)
    {
        for (const OvraMode& m : display.modes)
            if (m.width == width && m.height == height)
                return m;
        ADD_FAILURE() << display.name.toStdString() << " has no mode " << width << "x" << height;
        return {};
    }

    // How another client sees an output in the compositor's space: "WxH@S+X+Y" (pixels, scale),
    // with "main " first when it leads the output order and " turned N" when it is turned;
    // "off" when it is switched off.
    std::string shown(const std::string& name)
    {
        observer_->roundtrip();
        auto snap = observer_->snapshot();
        for (const platform::kde::OutputDevice& d : snap ? snap->devices : std::vector<platform::kde::OutputDevice>{}) {
            if (d.name != name)
                continue;
            if (!snap->online(d.id))
                return "off";
            const auto& m = d.modes[std::size_t(d.currentMode)];
            std::string text = snap->mainDisplay() == d.id ? "main " : "";
            text += std::to_string(m.width) + "x" + std::to_string(m.height) + "@" + std::to_string(int(d.scale))
                + "+" + std::to_string(d.x) + "+" + std::to_string(d.y);
            if (d.transform)
                text += " turned " + std::to_string(90 * d.transform);
            return text;
        }
        return "";
    }
    std::string layout() { return shown("Virtual-0") + ", " + shown("Virtual-1"); }

    // Lets the preview's rechecks run.
    void settle() { scheduler_.advance(std::chrono::seconds(2)); }

    std::unique_ptr<KwinCompositor> kwin_;
    std::optional<KwinEnvironment> environment_;
    std::unique_ptr<platform::kde::KdePlatform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    std::unique_ptr<platform::kde::OutputConnection> observer_;
    // A guardian or rotation worker is this program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    async::VirtualScheduler scheduler_;
    async::ScopedScheduler scope_{scheduler_};
};

} // namespace vantile::test

#endif
