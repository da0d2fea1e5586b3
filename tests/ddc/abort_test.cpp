/*
 * Drives each abort-aware DDC and backlight operation against the simulated rig in two ways. First
 * a callback that always says go on counts how often a full run asks. Then, for each check in
 * turn, a callback says stop at that check. kOperations supplies the operations and their counts,
 * rigFor builds the same world for every run, and everyCheck expands the table into one parameter
 * per check. After a stop, the only further bus activity allowed is closing a bus left open, and
 * every reference handed out must be released.
 */
#include "ddc/apple_backlight.h"
#include "ddc/monitor_vcp.h"

#include "ddc_rig.h"

#include <gtest/gtest.h>

namespace vantile {
namespace {

namespace sim = platform::sim;

using test::kMonitor;
using test::kPanel;
using test::Rig;

// Every operation that takes an abort callback, with the number of times a full run asks it.
struct Operation {
    const char* name;
    int checks;
    std::function<bool(const OVAbortCallback&)> run;
};

// The counts depend on rigFor's world, so changing the capabilities length or showsOnRead there
// changes them.
const Operation kOperations[] = {
    {"read luminance", 3,
     [](const OVAbortCallback& wanted) {
         double v = 0;
         return OVReadMonitorVCP(kMonitor, 0x10, wanted, v);
     }},
    {"read volume", 5,
     [](const OVAbortCallback& wanted) {
         double v = 0;
         return OVReadMonitorVCP(kMonitor, 0x62, wanted, v);
     }},
    {"write luminance", 7,
     [](const OVAbortCallback& wanted) {
         double v = 0;
         return OVWriteMonitorVCP(kMonitor, 0x10, 0.7, wanted, v);
     }},
    {"switch input", 4,
     [](const OVAbortCallback& wanted) { return OVRequestMonitorInput(kMonitor, 0x0F, 0x11, wanted); }},
    // 40 bytes: chunks of 32 and 8, then the empty one.
    {"read capabilities", 14,
     [](const OVAbortCallback& wanted) {
         std::uint16_t input = 0;
         return OVCopyInputCapabilities(kMonitor, wanted, input).has_value();
     }},
    // Confirmed by the third read.
    {"write backlight", 5,
     [](const OVAbortCallback& wanted) {
         double v = 0;
         return OVWriteAppleBacklight(kPanel, 0.9, wanted, v);
     }},
};

Rig rigFor()
{
    sim::SimMonitor m = test::monitor();
    m.capabilities = std::string(40, 'c');
    sim::WorldModel w = test::monitorWorld(std::move(m));
    w.find(kPanel)->backlight->showsOnRead = 3;
    return Rig(std::move(w));
}

TEST(Abort, ChecksInAFullRun)
{
    for (const Operation& op : kOperations) {
        Rig rig = rigFor();
        int asked = 0;
        // ++asked > 0 is true on every call, so the run is never stopped and asked ends as the
        // number of checks made.
        EXPECT_TRUE(op.run([&] { return ++asked > 0; })) << op.name;
        EXPECT_EQ(asked, op.checks) << op.name;
    }
}

struct AbortAt {
    const Operation* op;
    int k;
};

void PrintTo(const AbortAt& a, std::ostream* os) { *os << a.op->name << " at check " << a.k; }

class AbortAtCheck : public ::testing::TestWithParam<AbortAt> { };

TEST_P(AbortAtCheck, NothingMoreIsSentAndTheBusIsClosed)
{
    const Operation* op = GetParam().op;
    const int k = GetParam().k;
    Rig rig = rigFor();
    rig.world().recordCalls(true);
    int asked = 0;
    std::size_t linesAtAbort = 0;
    std::size_t callsAtAbort = 0;
    bool busOpen = false;
    bool ok = op->run([&] {
        // Checks 1 to k-1 answer yes; check k snapshots the transcript and call list, then says
        // no, as would any later check.
        if (++asked < k)
            return true;
        if (asked == k) {
            auto lines = rig.i2c().transcript();
            linesAtAbort = lines.size();
            callsAtAbort = rig.world().calls().size();
            int open = 0;
            // Net count of open minus close lines; above zero means a connection was still open at
            // the moment of abort.
            for (const auto& line : lines)
                open += line.text == "open" ? 1 : line.text == "close" ? -1 : 0;
            busOpen = open > 0;
        }
        return false;
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(asked, k) << "the operation stops at the first no";

    auto lines = rig.i2c().transcript();
    std::vector<std::string> after;
    for (std::size_t i = linesAtAbort; i < lines.size(); ++i)
        after.push_back(lines[i].text);
    // An abort while a bus is open costs exactly one close, and an abort while none is open sends
    // nothing.
    EXPECT_EQ(after, busOpen ? std::vector<std::string> {"close"} : std::vector<std::string> {});
    const std::vector<std::string> calls = rig.world().calls();
    for (std::size_t i = callsAtAbort; i < calls.size(); ++i) {
        const std::string& call = calls[i];
        EXPECT_TRUE(call == "i2cClose" || call == "i2cRelease") << call;
    }
    EXPECT_TRUE(rig.tidy());
}

std::vector<AbortAt> everyCheck()
{
    std::vector<AbortAt> all;
    // Checks are numbered from 1, so read luminance with 3 checks yields k = 1, 2 and 3.
    for (const Operation& op : kOperations)
        for (int k = 1; k <= op.checks; ++k)
            all.push_back({&op, k});
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryCheck, AbortAtCheck, ::testing::ValuesIn(everyCheck()));

} // namespace
} // namespace vantile
