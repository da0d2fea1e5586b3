/*
 * Tests VirtualScreens, which checks a requested size and name, makes a virtual display, keeps
 * profiles in a ProfileStore under "virtualScreens" as compact JSON and takes serials from a
 * supplied function. Rig joins a one-display world, an in-memory store that counts writes and a
 * serial source fed from a queue. Each call to screens() builds a new VirtualScreens over the same
 * data, as a new launch would. The tests cover size and pixel limits, name trimming, default
 * numbering, serial choice, reading and rejecting saved lists, forget, release and connect, a
 * thrown handle error and running without a store.
 */
#include "virtual/virtual_screens.h"

#include "support/failure.h"
#include "support/worlds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <deque>

namespace vantile {
namespace {

using test::failureOf;

// The user defaults as the screens see them, counting writes.
struct MemoryStore final : ProfileStore {
    // Pointers into the Rig, so every VirtualScreens built there shares one map and one write
    // count.
    std::map<QString, QByteArray>* data;
    int* writes;
    MemoryStore(std::map<QString, QByteArray>* d, int* w) : data(d), writes(w) { }
    std::optional<QByteArray> dataForKey(const QString& key) const override
    {
        auto it = data->find(key);
        return it == data->end() ? std::nullopt : std::optional(it->second);
    }
    void setData(const QByteArray& value, const QString& key) override
    {
        (*data)[key] = value;
        // Each save counts once, whatever it writes, so the tests can tell how often the list was
        // rewritten.
        ++*writes;
    }
};

struct Rig {
    test::InstalledWorld installed{oneDisplay()};
    std::map<QString, QByteArray> data;
    int writes = 0;
    std::deque<std::uint32_t> serials; // drawn in order; then 1000, 1001, ...
    std::uint32_t next = 1000;

    static test::sim::WorldModel oneDisplay()
    {
        test::sim::WorldModel m;
        test::sim::SimDisplay a = test::display(1);
        a.modes = {test::mode(1, 1512, 982, 3024, 1964, 60)};
        a.currentMode = 1;
        m.displays = {a};
        return m;
    }

    std::unique_ptr<VirtualScreens> screens()
    {
        // The serial source captures this, so the Rig must outlive the screens it makes; it yields
        // the queued serials first and then counts up from next.
        return std::make_unique<VirtualScreens>(std::make_unique<MemoryStore>(&data, &writes), [this] {
            if (serials.empty())
                return next++;
            const std::uint32_t s = serials.front();
            serials.pop_front();
            return s;
        });
    }

    void store(const char* json) { data[QStringLiteral("virtualScreens")] = QByteArray(json); }
    // Invalid JSON or a document that isn't an array gives an empty array here.
    QJsonArray stored() { return QJsonDocument::fromJson(data[QStringLiteral("virtualScreens")]).array(); }
    std::size_t worldScreens() { return installed.world().model().virtualDisplays.size(); }
};

// The limit is 8192 × 4096 = 33,554,432 backing pixels; HiDPI doubles each side, so 4096 × 2304
// HiDPI needs 8192 × 4608 = 37,748,736 and fails.
const std::string kPixels = "The backing image exceeds 33.5 million pixels. Reduce the dimensions or turn off HiDPI.";
// The largest side is 8192 without HiDPI and 4096 with it, as the cases show.
std::string sizeSentence(int largest)
{
    const std::string n = std::to_string(largest);
    return "Width must be 320\u2013" + n + " and height must be 200\u2013" + n + " for this density.";
}

TEST(VirtualScreens, SizeAndPixelLimits)
{
    const struct {
        std::int64_t width, height;
        bool hiDPI;
        std::string failure;
    } cases[] = {
        {8192, 4096, false, ""}, // exactly 33,554,432 pixels
        {3840, 2160, true, ""},  // 33,177,600
        {320, 200, false, ""},
        {4096, 2304, true, kPixels}, // 37,748,736
        {4097, 1000, true, sizeSentence(4096)},
        {319, 200, false, sizeSentence(8192)},
        {320, 199, false, sizeSentence(8192)},
        {8193, 200, false, sizeSentence(8192)},
        {1000, -5, true, sizeSentence(4096)},
        {std::int64_t(1) << 40, 300, false, sizeSentence(8192)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + (c.hiDPI ? " HiDPI" : ""));
        Rig rig;
        auto screens = rig.screens();
        // The fifth argument asks for the profile to be remembered, so a success adds one profile
        // and one write.
        EXPECT_EQ(failureOf([&] { screens->create(c.width, c.height, c.hiDPI, std::nullopt, true, false); }),
                  c.failure);
        // A failure leaves nothing behind: no profile, identifier, world display or write. The
        // height -5 and the width 2^40 fail the size check as well.
        const bool made = c.failure.empty();
        EXPECT_EQ(screens->profiles().size(), made ? 1u : 0u);
        EXPECT_EQ(screens->displayIDs().size(), made ? 1u : 0u);
        EXPECT_EQ(rig.worldScreens(), made ? 1u : 0u);
        EXPECT_EQ(rig.writes, made ? 1 : 0);
    }
}

TEST(VirtualScreens, ALiveProfileIsReturnedWithoutChecks)
{
    Rig rig;
    auto screens = rig.screens();
    const DisplayID id = screens->create(1920, 1080, true, QStringLiteral("Desk"), true, false);
    VirtualProfile profile = screens->profiles().front();
    EXPECT_EQ(screens->connectedID(profile), id);
    profile.width = 99999; // would now fail the size check
    // A profile that is already connected gets its live identifier back from connect without the
    // size being checked again, and no second display appears.
    EXPECT_EQ(screens->connect(profile), id);
    EXPECT_EQ(rig.worldScreens(), 1u);
}

TEST(VirtualScreens, NamesAreTrimmedAndCutToWholeCharacters)
{
    // a63 puts the next character in 64th place, where the cut happens.
    const QString a63(63, QLatin1Char('a'));
    const struct {
        std::optional<QString> typed;
        QString name;
    } cases[] = {
        {std::nullopt, QStringLiteral("Vantile Display 1")},
        {QStringLiteral("   "), QStringLiteral("Vantile Display 1")},
        {QStringLiteral(" \tDesk\n"), QStringLiteral("Desk")},
        {QString(70, QLatin1Char('b')), QString(64, QLatin1Char('b'))},
        // A combining mark at the 64th character stays with its letter.
        {a63 + QStringLiteral("e\u0301zz"), a63 + QStringLiteral("e\u0301")},
        // So does a flag: two code points, one character.
        {a63 + QStringLiteral("\U0001F1E9\U0001F1EA!"), a63 + QStringLiteral("\U0001F1E9\U0001F1EA")},
    };
    // With no name or only white space the default name is used; others are trimmed and cut to 64
    // user-perceived characters, so an e with a combining acute or a two-code-point flag stays
    // whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.value_or(QStringLiteral("<none>")).toStdString());
        Rig rig;
        auto screens = rig.screens();
        screens->create(800, 600, false, c.typed, true, false);
        EXPECT_EQ(screens->profiles().front().name, c.name);
    }
}

TEST(VirtualScreens, DefaultNamesSkipTheNumbersInUse)
{
    Rig rig;
    rig.store(R"([{"id":5,"name":"Vantile Display 2","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false},
                  {"id":6,"name":"Vantile Display 1","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false}])");
    auto screens = rig.screens();
    ASSERT_EQ(screens->profiles().size(), 2u);

    // A failing create keeps the advanced number and saves nothing.
    EXPECT_EQ(failureOf([&] { screens->create(10, 10, false, std::nullopt, true, false); }), sizeSentence(8192));
    EXPECT_EQ(rig.writes, 0);
    screens->create(800, 600, false, std::nullopt, false, false);
    screens->create(800, 600, false, QStringLiteral("Named"), true, false); // still counts
    // With 1 and 2 saved, the failed create used 3 and the unremembered one 4, so this one becomes
    // Vantile Display 5; the named create took no number.
    screens->create(800, 600, false, std::nullopt, true, false);
    ASSERT_EQ(screens->profiles().size(), 4u);
    EXPECT_EQ(screens->profiles()[2].name, QStringLiteral("Named"));
    EXPECT_EQ(screens->profiles()[3].name, QStringLiteral("Vantile Display 5"));
    // Numbering restarts at every launch and skips what is saved.
    auto relaunched = rig.screens();
    // The new instance counts from the start again and skips the saved 1, 2 and 5, so its first
    // default is 3.
    relaunched->create(800, 600, false, std::nullopt, false, false);
    EXPECT_EQ(rig.installed.world().model().virtualDisplays.back().name, "Vantile Display 3");
}

TEST(VirtualScreens, SerialsAreNeverZeroNorInUse)
{
    Rig rig;
    rig.store(R"([{"id":7,"name":"Saved","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false}])");
    // 9 goes to the first screen; then 0 is skipped, 7 belongs to the saved profile and 9 to the
    // live screen, so the remembered screen gets 11, which is also its profile id.
    rig.serials = {9, 0, 7, 9, 11};
    auto screens = rig.screens();
    const DisplayID live = screens->create(800, 600, false, std::nullopt, false, false);
    EXPECT_EQ(screens->profiles().size(), 1u) << "not remembered";
    EXPECT_TRUE(screens->displayIDs().contains(live));
    screens->create(800, 600, false, std::nullopt, true, false);
    ASSERT_EQ(screens->profiles().size(), 2u);
    EXPECT_EQ(screens->profiles()[1].id, 11u);
    const auto model = rig.installed.world().model();
    ASSERT_EQ(model.virtualDisplays.size(), 2u);
    EXPECT_EQ(model.virtualDisplays[0].serial, 9u);
    EXPECT_EQ(model.virtualDisplays[1].serial, 11u);
}

TEST(VirtualScreens, ProfilesPersistAndOneBadEntryEmptiesTheList)
{
    Rig rig;
    {
        auto screens = rig.screens();
        screens->create(1920, 1080, true, QStringLiteral("One"), true, true);
        screens->create(800, 600, false, QStringLiteral("Two"), true, false);
        screens->setReconnect(true, screens->profiles()[1]);
        // Two remembered creates and one setReconnect make three writes; a second instance reads
        // the same profiles back.
        EXPECT_EQ(rig.writes, 3);
        auto again = rig.screens();
        EXPECT_EQ(again->profiles(), screens->profiles());
    }
    const QJsonArray stored = rig.stored();
    ASSERT_EQ(stored.size(), 2);
    // keys() lists the fields in sorted order, so this checks for exactly these six fields.
    EXPECT_EQ(stored[0].toObject().keys(),
              (QStringList{"height", "hiDPI", "id", "name", "reconnectOnLaunch", "width"}));
    EXPECT_FALSE(rig.data[QStringLiteral("virtualScreens")].contains('\n')) << "compact";

    // Each list fails on one point: a missing field, a string id, an id of 2^32 beyond 32 bits, a
    // fractional width, a number for hiDPI, an object instead of an array, or text that isn't
    // JSON. One bad entry empties the whole list.
    const char* unreadable[] = {
        R"([{"id":1,"name":"A","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false},
            {"id":2,"name":"B","width":800,"height":600,"hiDPI":false}])",
        R"([{"id":"1","name":"A","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false}])",
        R"([{"id":4294967296,"name":"A","width":800,"height":600,"hiDPI":false,"reconnectOnLaunch":false}])",
        R"([{"id":1,"name":"A","width":800.5,"height":600,"hiDPI":false,"reconnectOnLaunch":false}])",
        R"([{"id":1,"name":"A","width":800,"height":600,"hiDPI":0,"reconnectOnLaunch":false}])",
        R"({"id":1})",
        R"(not json)",
    };
    for (const char* json : unreadable) {
        SCOPED_TRACE(json);
        rig.store(json);
        rig.writes = 0;
        auto screens = rig.screens();
        EXPECT_TRUE(screens->profiles().empty());
        EXPECT_EQ(rig.data[QStringLiteral("virtualScreens")], QByteArray(json)) << "left as it is until a save";
        screens->create(800, 600, false, std::nullopt, true, false);
        // The first save replaces the unreadable data with a list holding only the new profile.
        EXPECT_EQ(rig.stored().size(), 1);
        // Every pass shares the Rig's world, so releaseAll removes this pass's display first.
        screens->releaseAll();
    }
}

TEST(VirtualScreens, ForgetReleaseAndUnknownIdentifiers)
{
    Rig rig;
    auto screens = rig.screens();
    const DisplayID kept = screens->create(800, 600, false, QStringLiteral("Kept"), true, false);
    const DisplayID gone = screens->create(800, 600, false, QStringLiteral("Gone"), true, false);
    const DisplayID loose = screens->create(800, 600, false, QStringLiteral("Loose"), false, false);
    EXPECT_EQ(screens->displayIDs(), (std::set<DisplayID>{kept, gone, loose}));
    rig.writes = 0;

    // An unknown profile: setReconnect saves nothing, forget rewrites the list anyway, and
    // releasing an unknown identifier leaves all three displays.
    VirtualProfile stranger;
    stranger.id = 4242;
    EXPECT_FALSE(screens->connectedID(stranger));
    screens->setReconnect(true, stranger);
    EXPECT_EQ(rig.writes, 0) << "nothing saved has that id";
    screens->forget(stranger);
    EXPECT_EQ(rig.writes, 1) << "the list is rewritten all the same";
    screens->release(987654);
    EXPECT_EQ(screens->displayIDs().size(), 3u);

    // Forgetting "Gone" also releases its display and drops its profile, leaving "Kept" saved and
    // "Loose" live but unsaved.
    screens->forget(screens->profiles()[1]);
    EXPECT_EQ(screens->displayIDs(), (std::set<DisplayID>{kept, loose}));
    ASSERT_EQ(screens->profiles().size(), 1u);
    EXPECT_EQ(screens->profiles()[0].name, QStringLiteral("Kept"));
    EXPECT_EQ(rig.worldScreens(), 2u);

    // Released, a saved profile stays saved and can be connected again.
    const VirtualProfile saved = screens->profiles()[0];
    screens->release(kept);
    EXPECT_FALSE(screens->connectedID(saved));
    const DisplayID back = screens->connect(saved);
    EXPECT_GT(back, kept) << "a new display";
    EXPECT_EQ(screens->connectedID(saved), back);

    // releaseAll ends every display but keeps the saved profile.
    screens->releaseAll();
    EXPECT_TRUE(screens->displayIDs().empty());
    EXPECT_EQ(rig.worldScreens(), 0u);
    EXPECT_EQ(screens->profiles().size(), 1u);
}

TEST(VirtualScreens, TheHandlesErrorIsThrownUnchanged)
{
    Rig rig;
    // The world lacks CGVirtualDisplay, so the handle fails with code 1 and create rethrows that
    // OVError as it is.
    rig.installed.world().edit([](test::sim::WorldModel& m) { m.missing.insert("CGVirtualDisplay"); });
    auto screens = rig.screens();
    try {
        screens->create(800, 600, false, std::nullopt, true, false);
        FAIL() << "created without the display class";
    } catch (const OVError& error) {
        EXPECT_EQ(error.domain(), "Ovralis.VirtualScreens");
        EXPECT_EQ(error.code(), 1);
        EXPECT_STREQ(error.what(), "This version of macOS does not provide the required virtual display controls.");
    }
    // A failed create adds no profile and writes nothing.
    EXPECT_TRUE(screens->profiles().empty());
    EXPECT_EQ(rig.writes, 0);
}

TEST(VirtualScreens, WithoutAStoreNothingIsReadOrWritten)
{
    test::InstalledWorld installed(Rig::oneDisplay());
    // With a null store nothing is read or saved, yet the profile is still kept in memory with a
    // non-zero id.
    VirtualScreens screens(nullptr);
    const DisplayID id = screens.create(800, 600, true, std::nullopt, true, true);
    EXPECT_EQ(screens.profiles().size(), 1u);
    EXPECT_NE(screens.profiles().front().id, 0u);
    EXPECT_EQ(screens.connectedID(screens.profiles().front()), id);
}

} // namespace
} // namespace vantile
