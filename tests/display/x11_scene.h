#pragma once

// The display services on a real X server: Xorg with the dummy video driver, three outputs
// shown (see DummyXServer::showOutputs), the X11 platform installed in this process and chosen
// by the programs it starts, and virtual time for the preview's rechecks.

#include "async/virtual_scheduler.h"
#include "display/display_state.h"
#include "platform/local_process.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/x11/x11_platform.h"
#include "support/dummy_x_server.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace vantile::test {

class X11Scene : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server_ = DummyXServer::start(&why);
        if (!server_)
            GTEST_SKIP() << "The X11 scenarios need a dummy X server: " << why;
        ASSERT_TRUE(server_->showOutputs());
        environment_.emplace(*server_);
        platform_ = platform::x11::X11Platform::open(server_->display(), &why);
        ASSERT_TRUE(platform_) << why;
        installed_.emplace(*platform_);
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

    // How `xrandr --query` shows an output: "WxH+X+Y", with " primary" first when it is the
    // primary output; empty when it is switched off.
    std::string xrandr(const std::string& output)
    {
        std::string text;
        EXPECT_TRUE(server_->run("xrandr --query", &text));
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string name, state, word;
            words >> name >> state;
            if (name != output)
                continue;
            std::string shown;
            while (words >> word) {
                if (word == "primary") {
                    shown = "primary ";
                } else if (word.find('x') != std::string::npos && word.find('+') != std::string::npos) {
                    return shown + word;
                } else if (word[0] == '(') {
                    break;
                }
            }
            return "";
        }
        return "";
    }

    // Every output as xrandr() shows it, one "NAME: ..." line each.
    std::string layout()
    {
        std::string text;
        for (const char* output : {"DUMMY0", "DUMMY1", "DUMMY2", "DUMMY3"})
            text += std::string(output) + ": " + xrandr(output) + "\n";
        return text;
    }

    // The name of the mode an output shows; empty when it is switched off.
    std::string modeName(const std::string& output)
    {
        std::string text;
        EXPECT_TRUE(server_->run("xrandr --query", &text));
        std::istringstream in(text);
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line[0] != ' ') {
                inside = line.rfind(output + " ", 0) == 0;
                continue;
            }
            std::istringstream words(line);
            std::string name;
            words >> name;
            if (inside && line.find('*') != std::string::npos)
                return name;
        }
        return "";
    }

    // Lets the preview's rechecks run.
    void settle() { scheduler_.advance(std::chrono::seconds(2)); }

    std::unique_ptr<DummyXServer> server_;
    std::optional<ServerEnvironment> environment_;
    std::unique_ptr<platform::x11::X11Platform> platform_;
    std::optional<platform::ScopedPlatform> installed_;
    // A guardian or rotation worker is this program's own executable.
    platform::ScopedExecutable helper_{std::string(VANTILE_EXE)};
    async::VirtualScheduler scheduler_;
    async::ScopedScheduler scope_{scheduler_};
};

} // namespace vantile::test

#endif
