// The X11 platform's backlight: the machine's own sysfs decides whether the private names of
// the backlight are present, and only a built-in output can have one.
#include "platform/display_services.h"

#ifdef VANTILE_HAVE_X11_PLATFORM

#include "platform/linuxhw/backlight_panel.h"
#include "platform/x11/x11_platform.h"
#include "support/dummy_x_server.h"

#include <gtest/gtest.h>

namespace vantile::platform::x11 {
namespace {

TEST(X11Backlight, ThePrivateNamesFollowTheMachinesBacklightAndNoDummyOutputHasOne)
{
    std::string why;
    // Without a dummy server the test is skipped, with the reason that start gave.
    auto server = test::DummyXServer::start(&why);
    if (!server)
        GTEST_SKIP() << "The X11 backlight needs a dummy X server: " << why;
    ASSERT_TRUE(server->showOutputs());
    auto x11 = X11Platform::open(server->display(), &why);
    ASSERT_TRUE(x11) << why;

    // The predicate accepts every display, so present() reports only whether the machine has a
    // backlight; the three expectations below follow that answer.
    const bool machineHasOne = linuxhw::PanelBacklight([](DisplayID) { return true; }).present();
    PrivateNames& names = x11->privateNames();
    EXPECT_EQ(names.openLibrary(BacklightService::kLibrary), machineHasOne);
    EXPECT_EQ(names.lookup(BacklightService::kGetName), machineHasOne);
    EXPECT_EQ(names.lookup(BacklightService::kSetName), machineHasOne);
    // A name unrelated to the backlight is found whatever the machine has.
    EXPECT_TRUE(names.lookup(DisplayInformation::kFunctionName)) << "the others stay";

    for (const RandrOutput& o : x11->connection().snapshot()->outputs) {
        // Outputs that are not online are skipped; every online dummy output must be external and
        // must fail both brightness calls.
        if (!x11->displays().isOnline(o.id))
            continue;
        SCOPED_TRACE(o.name);
        EXPECT_FALSE(x11->displays().isBuiltin(o.id));
        float level = -1;
        EXPECT_NE(x11->backlight().brightness(o.id, &level), kSuccess);
        EXPECT_NE(x11->backlight().setBrightness(o.id, 0.5f), kSuccess);
    }
}

} // namespace
} // namespace vantile::platform::x11

#endif
