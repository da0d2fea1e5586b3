/*
 * Exercises GuardianCore, which reads newline-framed requests, answers each with one byte, and
 * keeps a table per kind of what was held so it can restore it later. FakeHoldings stands in for
 * one kind of screen state: look reads the current number from a map, and restore only records the
 * table it is handed. The fixture registers outputs under no suffix with settling allowed and
 * ramps under "-ramp" without it, so the suffix of each request's verb picks its table. Tests
 * drive the core directly through answer and receive, then end to end through serve over a socket
 * pair.
 */
#include "platform/guardian_core.h"
#include "platform/local_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace vantile::platform {
namespace {

// A screen of numbered things, each showing a number; what is restored is noted, not applied.
class FakeHoldings final : public GuardianHoldings<int> {
public:
    // Current value per id; erasing an entry makes look report the thing as absent, as when it is
    // unplugged.
    std::map<std::uint32_t, int> screen;
    // Every table passed to restore, in call order, so tests can count how many restorations
    // happened.
    std::vector<Table> restored;

protected:
    std::optional<int> look(std::uint32_t id) override
    {
        auto it = screen.find(id);
        return it == screen.end() ? std::nullopt : std::optional(it->second);
    }
    void restore(const Table& held) override { restored.push_back(held); }
};

// Reduces a held table to id → value recorded at the first hold, so whole maps can be compared at
// once.
std::map<std::uint32_t, int> befores(const FakeHoldings::Table& table)
{
    std::map<std::uint32_t, int> out;
    for (const auto& [id, held] : table)
        out[id] = held.before;
    return out;
}

class GuardianCoreTest : public ::testing::Test {
protected:
    GuardianCoreTest()
    {
        // Includes the largest 32-bit id so the top of the id range is checked end to end.
        outputs.screen = {{1, 10}, {2, 20}, {4294967295u, 30}};
        ramps.screen = {{7, 70}};
        // The boolean lets outputs accept settle; ramps, registered with false, answer 'n' to it.
        core.guard("", outputs, true);
        core.guard("-ramp", ramps, false);
    }
    FakeHoldings outputs;
    FakeHoldings ramps;
    GuardianCore core;
};

TEST(GuardianRequestTest, ParsesAVerbAndANonZeroDecimalId)
{
    // A line parses only as one verb, a single space and one to ten decimal digits whose value is
    // nonzero and fits in 32 bits: "0001" is 1, while eleven digits, a sign, a second space,
    // trailing bytes or an embedded NUL all fail. The verb itself is not checked here, so "x 5"
    // parses.
    const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
        {"hold 1", 1u},
        {"hold 4294967295", 4294967295u},
        {"hold 0001", 1u},
        {"x 5", 5u},
        {"hold", std::nullopt},
        {"hold ", std::nullopt},
        {"hold 0", std::nullopt},
        {"hold -5", std::nullopt},
        {"hold +5", std::nullopt},
        {"hold 4294967296", std::nullopt},
        {"hold 00000000001", std::nullopt},
        {"hold 5x", std::nullopt},
        {"hold 5 5", std::nullopt},
        {"hold  5", std::nullopt},
        {"hold 5\r", std::nullopt},
        {std::string("hold \0", 6) + "5", std::nullopt},
    };
    for (const auto& [line, id] : cases) {
        SCOPED_TRACE(line);
        const auto request = parseGuardianRequest(line);
        ASSERT_EQ(request.has_value(), id.has_value());
        if (request) {
            EXPECT_EQ(request->id, *id);
        }
    }
    EXPECT_EQ(parseGuardianRequest("release-ramp 3")->verb, "release-ramp");
}

TEST_F(GuardianCoreTest, AnswersEachRequestFromItsKindsTable)
{
    const std::pair<std::string, char> steps[] = {
        {"hold 99", 'n'},         // no such output
        {"HOLD 1", 'n'},          {"hold-rampx 7", 'n'}, {"holds 1", 'n'}, {"-ramp 7", 'n'},
        {"settle-ramp 7", 'n'},   // ramps do not settle
        {"hold-ramp 1", 'n'},     // an output's id is no CRTC
        {"hold 1", 'y'},          {"hold 2", 'y'},       {"hold 4294967295", 'y'}, {"hold-ramp 7", 'y'},
        {"settle 2", 'y'},        // shows what is held: let go
        {"release 4294967295", 'y'},
        {"release 99", 'y'},      // nothing held: nothing to do
        {"settle 99", 'y'},
    };
    // Writing the same value leaves output 2 unchanged, so "settle 2" below finds it equal to what
    // was held and releases it.
    outputs.screen[2] = 20;
    for (const auto& [line, expected] : steps) {
        SCOPED_TRACE(line);
        EXPECT_EQ(core.answer(line), expected);
    }
    // Only output 1 is left: 2 was settled, 4294967295 was released, and the unknown ids added
    // nothing.
    EXPECT_EQ(befores(outputs.held()), (std::map<std::uint32_t, int>{{1, 10}}));
    EXPECT_EQ(befores(ramps.held()), (std::map<std::uint32_t, int>{{7, 70}}));
}

TEST_F(GuardianCoreTest, TheFirstHoldCountsAndSettlingNotesWhatTheChangeShows)
{
    EXPECT_EQ(core.answer("hold 1"), 'y');
    outputs.screen[1] = 11;
    // A second hold keeps the first recorded value, 10, not the current 11.
    EXPECT_EQ(core.answer("hold 1"), 'y');
    // Settling while the screen differs is refused, and the current value is noted as ours.
    EXPECT_EQ(core.answer("settle 1"), 'n');
    EXPECT_EQ(outputs.held().at(1).before, 10);
    EXPECT_EQ(outputs.held().at(1).ours, std::optional(11));
    outputs.screen.erase(1); // unplugged: still held, nothing new noted
    EXPECT_EQ(core.answer("settle 1"), 'n');
    EXPECT_EQ(outputs.held().at(1).ours, std::optional(11));
    outputs.screen[1] = 10; // the change put back
    // Once the screen matches the first-held value again, settle releases the entry.
    EXPECT_EQ(core.answer("settle 1"), 'y');
    EXPECT_TRUE(outputs.held().empty());
}

TEST_F(GuardianCoreTest, FramesLinesAcrossReadsAndRefusesOverlongOnesWhole)
{
    std::string answers;
    auto reply = [&](char c) { answers.push_back(c); };
    // The answers traced: "hold 1" split over two reads gives y; "hold 99" gives n; the empty line
    // gives n; a line of kLineLimit bytes gives n; "hold 2" padded past the limit gives n, refused
    // as a whole rather than cut short; "hold-ramp 7" gives y.
    core.receive("ho", reply);
    core.receive("ld 1\nhold 9", reply);
    core.receive("9\n\n", reply);
    core.receive(std::string(guardian::kLineLimit, 'h') + "\n", reply);
    core.receive("hold 2" + std::string(guardian::kLineLimit, ' ') + "\nhold-ramp 7\n", reply);
    EXPECT_EQ(answers, "ynnnny");
    EXPECT_EQ(befores(outputs.held()), (std::map<std::uint32_t, int>{{1, 10}}));
}

TEST_F(GuardianCoreTest, WhenTheApplicationGoesItRestoresExactlyWhatIsHeldThenEnds)
{
    OwnedFd mine, theirs;
    ASSERT_TRUE(makeSocketPair(mine, theirs));
    EXPECT_EQ(core.answer("hold 1"), 'y');
    outputs.screen[1] = 15; // the application's change
    const std::string requests = "hold 1\nhold 2\nhold-ramp 7\nrelease 2\nbogus\n";
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the shutdown after it lets serve see
    // end of input once every request has been read.
    ASSERT_EQ(::send(mine.get(), requests.data(), requests.size(), MSG_NOSIGNAL), ssize_t(requests.size()));
    ::shutdown(mine.get(), SHUT_WR);

    // serve handles every queued line, then on end of input restores each kind's table once and
    // returns 0.
    EXPECT_EQ(core.serve(theirs.get()), 0);
    std::string answers;
    // Collects bytes until a 200 ms wait yields nothing; the leading 'R' comes before the answers
    // to the five requests.
    while (auto byte = receiveByte(mine.get(), 200))
        answers.push_back(char(*byte));
    EXPECT_EQ(answers, "Ryyyyn");
    ASSERT_EQ(outputs.restored.size(), 1u);
    // The restored value is 10 from the first hold, not the 15 set afterwards; output 2 was
    // released, so it is absent.
    EXPECT_EQ(befores(outputs.restored[0]), (std::map<std::uint32_t, int>{{1, 10}}));
    ASSERT_EQ(ramps.restored.size(), 1u);
    EXPECT_EQ(befores(ramps.restored[0]), (std::map<std::uint32_t, int>{{7, 70}}));
}

TEST_F(GuardianCoreTest, WhenItsServerGoesItEndsWithNothingToRestore)
{
    OwnedFd mine, theirs;
    ASSERT_TRUE(makeSocketPair(mine, theirs));
    EXPECT_EQ(core.answer("hold 1"), 'y');
    int server[2];
    ASSERT_EQ(::pipe(server), 0);
    // With its write end closed, the server pipe reads end of file at once.
    OwnedFd serverRead(server[0]);
    ::close(server[1]);
    EXPECT_EQ(core.serve(theirs.get(), serverRead.get()), 0);
    EXPECT_TRUE(outputs.restored.empty());

    // A server that speaks but says it has gone.
    ASSERT_EQ(::pipe(server), 0);
    OwnedFd speaking(server[0]), writer(server[1]);
    ASSERT_EQ(::write(writer.get(), "x", 1), 1);
    // Here the pipe is readable and the callback returns false; serve is expected to end without
    // restoring anything.
    EXPECT_EQ(core.serve(theirs.get(), speaking.get(), [] { return false; }), 0);
    EXPECT_TRUE(outputs.restored.empty());
}

} // namespace
} // namespace vantile::platform
