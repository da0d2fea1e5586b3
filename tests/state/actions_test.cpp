/*
 * Tests favorite modes and display connection rules on OvraState through the Scene fixture. Scene
 * runs the state against a simulated platform, records messages and user-defaults writes, and
 * exposes listed displays and modes by ID. A favorite is matched by display key, pixel size and a
 * rate within a small tolerance, while mode identifiers are ignored. Favorites are stored as
 * compact JSON and each toggle adds or removes in place. The connection tests check three rules:
 * disconnecting needs another confirmed physical display, a disconnect during a countdown only
 * brings the confirmation forward, and a reconnect goes ahead.
 */
#include "scene.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

namespace vantile {
namespace {

using namespace std::chrono_literals;
using test::Scene;
namespace sim = platform::sim;

// Yields nullopt when nothing has been stored under the favorites key.
std::optional<QByteArray> storedFavorites(Scene& s)
{
    return s.defaults.dataForKey(QString::fromLatin1(OvraState::kFavoritesKey));
}

TEST(Favorites, MatchingIgnoresIdentifiersAndToleratesRatesWithinFiveThousandths)
{
    Scene s;
    s.ovra().start();
    const OvraDisplay a = s.listed(1);
    OvraMode stored = s.modeWithID(1, 1);
    // The stored rate is 59.94. The cases below shift it by 0.0001, which still matches, and by
    // 0.01, which no longer matches.
    stored.hz = 59.94;
    s.ovra().toggleFavorite(a, stored);

    struct Case {
        const char* what;
        std::function<void(OvraMode&, OvraDisplay&)> change;
        bool favorite;
    };
    const Case cases[] = {
        {"same mode", [](OvraMode&, OvraDisplay&) {}, true},
        {"rate 0.0001 away", [](OvraMode& m, OvraDisplay&) { m.hz = 59.9401; }, true},
        {"rate 0.01 away", [](OvraMode& m, OvraDisplay&) { m.hz = 59.95; }, false},
        {"renumbered mode", [](OvraMode& m, OvraDisplay&) { m.id = 99; m.nativeNumber = 4; }, true},
        {"other pixel size", [](OvraMode& m, OvraDisplay&) { m.pixelWidth *= 2; }, false},
        {"another display's key", [](OvraMode&, OvraDisplay& d) { d.key = QString::fromLatin1(test::kUuidB); }, false},
    };
    for (const Case& c : cases) {
        OvraMode m = stored;
        OvraDisplay d = a;
        c.change(m, d);
        EXPECT_EQ(s.ovra().isFavorite(d, m), c.favorite) << c.what;
    }

    // The toggle finds a renumbered mode too, and removes it.
    OvraMode renumbered = stored;
    // Toggling with a different id still finds the stored entry and removes it, leaving the list
    // empty.
    renumbered.id = 42;
    s.ovra().toggleFavorite(a, renumbered);
    EXPECT_TRUE(s.ovra().favorites().empty());
}

TEST(Favorites, TogglingTwiceRestoresTheListAndStoresItEachTime)
{
    Scene s;
    s.ovra().start();
    const OvraDisplay a = s.listed(1);
    const OvraDisplay b = s.listed(2);
    s.ovra().toggleFavorite(b, s.modeWithID(2, 12));
    const FavoriteModes before = s.ovra().favorites();
    // The dereference relies on the first toggle having stored the list.
    const QByteArray storedBefore = *storedFavorites(s);

    int writes = 0;
    QObject::connect(&s.defaults, &UserDefaults::valueChanged, [&](const QString& key) { writes += key == "favoriteModes"; });
    s.ovra().toggleFavorite(a, s.modeWithID(1, 2));
    ASSERT_EQ(s.ovra().favorites().size(), 2u);
    // A new favorite is appended at the end, after the existing entry for display b.
    EXPECT_EQ(s.ovra().favorites()[1].screen, a.key);
    EXPECT_EQ(s.ovra().favorites()[1].mode, s.modeWithID(1, 2));
    s.ovra().toggleFavorite(a, s.modeWithID(1, 2));

    EXPECT_EQ(s.ovra().favorites(), before);
    // One write on add and one on remove.
    EXPECT_EQ(writes, 2);
    // Removing the entry restores the stored bytes exactly, not just an equal list.
    EXPECT_EQ(*storedFavorites(s), storedBefore);
    // Compact JSON that a new state reads back.
    EXPECT_FALSE(storedBefore.contains('\n'));
    // A new OvraState built on the same defaults decodes the same list.
    OvraState again(s.defaults);
    EXPECT_EQ(again.favorites(), before);
}

TEST(Favorites, UndecodableStoredDataReadsEmptyAndIsOverwrittenByTheFirstToggle)
{
    // The seeded value is valid JSON but not a valid favorite entry. It reads as empty, and the
    // first toggle replaces it with a one-element array.
    Scene s(test::threeDisplays(), [](UserDefaults& d) { d.setData("[{\"id\": 3}]", "favoriteModes"); });
    EXPECT_TRUE(s.ovra().favorites().empty());
    s.ovra().start();
    s.ovra().toggleFavorite(s.listed(1), s.modeWithID(1, 1));
    const QJsonDocument stored = QJsonDocument::fromJson(*storedFavorites(s));
    ASSERT_TRUE(stored.isArray());
    EXPECT_EQ(stored.array().size(), 1);
}

TEST(Favorites, ARateThatIsNotFiniteIsNotStored)
{
    Scene s;
    s.ovra().start();
    s.ovra().toggleFavorite(s.listed(1), s.modeWithID(1, 1));
    const QByteArray stored = *storedFavorites(s);
    OvraMode odd = s.modeWithID(1, 2);
    // A NaN rate stays in the in-memory list, which grows to two. The stored bytes keep the
    // earlier one-entry list, and no message is raised.
    odd.hz = std::numeric_limits<double>::quiet_NaN();
    s.ovra().toggleFavorite(s.listed(1), odd);

    EXPECT_EQ(s.ovra().favorites().size(), 2u);
    EXPECT_EQ(*storedFavorites(s), stored) << "the stored list stays decodable";
    EXPECT_TRUE(s.messages.empty());
}

TEST(Connections, OnlyHardwareBrightnessConfirmsAPhysicalDisplay)
{
    // No display is built in: the display that stays must prove itself by its brightness.
    sim::WorldModel model = test::threeDisplays();
    // With no built-in display, only brightness samples can confirm that a display is physical.
    model.displays[0].builtIn = false;
    Scene s(model);
    s.ovra().start();
    const OvraDisplay c = s.listed(3);
    auto sampled = [&](const QString& a, const QString& b) {
        // Samples map display IDs 1 and 2 to a brightness value and its source name.
        s.ovra().setSamples({{1, {0.5, a}}, {2, {0.5, b}}});
    };

    // Software and unavailable sources confirm nothing, so disconnecting display 3 is refused with
    // a message and it stays online.
    sampled(brightness::kSoftware, brightness::kUnavailable);
    EXPECT_TRUE(s.ovra().confirmedPhysicalIDs().empty());
    s.ovra().disconnect(c);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0], "Keep another physical display active and extend this display before disconnecting it.");
    EXPECT_TRUE(s.installed.platform().displays().isOnline(3));

    // Hardware sources confirm displays 1 and 2, so the disconnect goes ahead and display 3 is
    // recorded as restorable.
    sampled(brightness::kApple, brightness::kMonitor);
    EXPECT_EQ(s.ovra().confirmedPhysicalIDs(), (DisplayIDs{1, 2}));
    s.ovra().disconnect(c);
    EXPECT_EQ(s.messages.size(), 1u);
    EXPECT_FALSE(s.installed.platform().displays().isOnline(3));
    ASSERT_EQ(s.ovra().disconnected().size(), 1u);
    EXPECT_EQ(s.ovra().disconnected()[0].id, 3u);
}

TEST(Connections, DisconnectDuringAPreviewBringsTheConfirmationForwardAndChangesNothing)
{
    Scene s;
    s.ovra().start();
    s.ovra().changeMode(s.listed(1), s.modeWithID(1, 2));
    ASSERT_TRUE(s.ovra().countdown());
    const int presented = s.presented;
    // Platform calls made before this point do not count toward countCalls below.
    s.record();
    s.ovra().disconnect(s.listed(3));

    // The disconnect only presents the confirmation again. It makes no configureEnabled call and
    // records nothing as disconnected.
    EXPECT_EQ(s.presented, presented + 1);
    EXPECT_TRUE(s.installed.platform().displays().isOnline(3));
    EXPECT_TRUE(s.ovra().disconnected().empty());
    EXPECT_EQ(s.countCalls("configureEnabled"), 0u);
}

TEST(Connections, ReconnectGoesAheadDuringAPreview)
{
    Scene s;
    s.ovra().start();
    // The probe disconnects directly, skipping the state's checks, so that a screen exists to
    // reconnect.
    OvraStateProbe::connections(s.ovra()).disconnect(s.listed(3), s.ovra().displays(), {}, {});
    s.ovra().changeMode(s.listed(1), s.modeWithID(1, 2));
    ASSERT_TRUE(s.ovra().countdown());
    const RestorableScreen screen = OvraStateProbe::connections(s.ovra()).disconnected().front();
    s.reloads.clear();
    // The countdown does not block a reconnect. The display comes back online, and a refresh
    // follows after kRefreshDelay.
    s.ovra().reconnect(screen);

    EXPECT_TRUE(s.installed.platform().displays().isOnline(3));
    EXPECT_TRUE(s.ovra().disconnected().empty());
    s.advance(OvraState::kRefreshDelay);
    EXPECT_FALSE(s.reloads.empty());
}

} // namespace
} // namespace vantile
