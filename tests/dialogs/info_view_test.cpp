/*
 * Tests the display information view against a DialogScene built on a two-display world in virtual
 * time. InfoScene::open finds a display's listed key, sizes and shows the view, and lets the
 * scheduler and event loop settle before rows are read. Tests then edit the world with change(),
 * set brightness samples or drive the fake save panel. They check the shown rows, labels, the
 * bytes written to disk and the messages and notice the state records.
 */
#include "dialogs/info_view.h"

#include "dialog_scene.h"

#include <QTest>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>

#include <fstream>
#include <iterator>

#include <unistd.h>

namespace vantile {
namespace {

using test::DialogScene;
namespace sim = platform::sim;
using Row = InfoView::Row;

// Fixed UUIDs let the UUID rows be compared as text.
constexpr const char* kUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
constexpr const char* kUuidB = "9E8A7D21-3B4C-4F10-8C6E-5A2B1D3E4F02";

// A (1): built in, with a mode, a measured panel and an EDID in its information dictionary.
// B (2): left of A, turned by 90 degrees, without a current mode, a physical size or an EDID.
sim::WorldModel infoWorld()
{
    sim::WorldModel m;
    sim::SimDisplay a = test::display(1, kUuidA);
    a.builtIn = true;
    a.vendor = 0x610;
    a.model = 0xA10B;
    a.screenName = "Left/Top";
    a.physicalSize = {302.9, 196.4};
    a.modes = {test::mode(1, 1512, 982, 3024, 1964, 120)};
    a.currentMode = 1;
    // The EDID lies in the information dictionary under IODisplayEDID. B gets none, so its export
    // button stays disabled.
    a.info = std::map<std::string, platform::Value>{{"IODisplayEDID", test::edidOf(0x610, 0xA10B)}};
    sim::SimDisplay b = test::display(2, kUuidB);
    b.vendor = 0x5650;
    b.model = 0x273B;
    b.screenName = "Side";
    b.modes = {test::mode(11, 1920, 1080, 1920, 1080, 60)};
    // B's negative origin and 90-degree rotation appear as they are in its Position and Rotation
    // rows.
    b.origin = {-1080, -200};
    b.rotation = 90;
    m.displays = {a, b};
    return m;
}

struct InfoScene : DialogScene {
    InfoScene() : DialogScene(infoWorld()) { }
    // Sizes, shows and settles the view so its rows are filled before a test reads them.
    std::unique_ptr<InfoView> open(DisplayID id)
    {
        auto view = std::make_unique<InfoView>(ovra(), listed(id).key, panels);
        view->resize(450, 353);
        view->show();
        settle();
        return view;
    }
};

// Reads a whole file as raw bytes, for comparing an exported EDID with the source bytes.
std::string contents(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(InfoView, RowsFollowTheDisplay)
{
    InfoScene s;
    const struct {
        DisplayID id;
        std::vector<Row> rows;
    } cases[] = {
        {1,
         {{"Connection", "Built-in display"},
          {"Logical size", "1512 × 982"},
          {"Backing pixels", "3024 × 1964"},
          {"Refresh rate", "120 Hz"},
          {"Physical size", "302 × 196 mm"},
          {"Position", "0, 0"},
          {"Rotation", "0°"},
          {"Vendor / product", "0610 / A10B"},
          {"Display ID", "1"},
          {"UUID", kUuidA}}},
        // No current mode: no size and rate rows; a physical size the desktop does not know is unknown.
        {2,
         {{"Connection", "External display"},
          {"Physical size", "Unknown"},
          {"Position", "-1080, -200"},
          {"Rotation", "90°"},
          {"Vendor / product", "5650 / 273B"},
          {"Display ID", "2"},
          {"UUID", kUuidB}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        auto view = s.open(c.id);
        EXPECT_TRUE(view->showsDisplay());
        // Without a brightness sample there is no brightness row.
        s.ovra().setSamples({});
        s.settle();
        // A's physical size 302.9 × 196.4 shows as 302 × 196 mm, and vendor and product show as
        // four hex digits, so 0x610 reads 0610.
        EXPECT_EQ(view->shownRows(), c.rows);

        // A sample adds the method it was read by, last.
        s.ovra().setSamples({{c.id, BrightnessSample{0.5, QStringLiteral("Software dimming")}}});
        s.settle();
        std::vector<Row> withSample = c.rows;
        withSample.push_back({"Brightness control", "Software dimming"});
        EXPECT_EQ(view->shownRows(), withSample);
    }
}

TEST(InfoView, AVirtualScreenIsNamedSoThoughNotBuiltIn)
{
    InfoScene s;
    // A virtual screen made through the probe is not built in, yet its Connection row names it a
    // virtual screen. Releasing it takes the view off the display.
    const DisplayID id = OvraStateProbe::virtualScreens(s.ovra()).create(1920, 1080, false, QStringLiteral("Side Screen"), false, false);
    s.republish();
    auto view = s.open(id);
    ASSERT_TRUE(view->showsDisplay());
    EXPECT_FALSE(s.listed(id).builtIn);
    EXPECT_EQ(view->shownRows().front(), (Row{"Connection", "Virtual screen"}));
    OvraStateProbe::virtualScreens(s.ovra()).release(id);
    s.republish();
    EXPECT_FALSE(view->showsDisplay());
}

TEST(InfoView, LiveFactsAreReadAgainOnEveryPublishedChange)
{
    InfoScene s;
    auto view = s.open(2);
    // Giving B a current mode adds the three mode rows after Connection, which moves Physical size
    // to index 4, Position to 5 and Rotation to 6.
    s.change([](sim::WorldModel& m) {
        sim::SimDisplay& b = *m.find(2);
        b.origin = {-1080.75, 0};
        b.rotation = 270;
        b.physicalSize = {597.6, 336.2};
        b.currentMode = 11;
    });
    const std::vector<Row> rows = view->shownRows();
    EXPECT_EQ(rows[1], (Row{"Logical size", "1920 × 1080"}));
    EXPECT_EQ(rows[4], (Row{"Physical size", "597 × 336 mm"}));
    EXPECT_EQ(rows[5], (Row{"Position", "-1080, 0"})) << "the fraction is dropped toward zero";
    EXPECT_EQ(rows[6], (Row{"Rotation", "270°"}));
}

TEST(InfoView, ADisplayThatGoesAwayAndReturns)
{
    InfoScene s;
    auto view = s.open(1);
    ASSERT_TRUE(view->rawEDID());
    // Going offline replaces the rows with the disconnected label while the view stays open.
    s.change([](sim::WorldModel& m) { m.find(1)->online = false; });
    EXPECT_FALSE(view->showsDisplay());
    EXPECT_EQ(view->disconnectedLabel()->text(), "This display disconnected.");

    // Back with another EDID: the view loads it again as it comes on screen.
    const auto other = test::edidOf(0x610, 0xA10B, 0x55);
    s.change([&](sim::WorldModel& m) {
        m.find(1)->online = true;
        m.find(1)->info = std::map<std::string, platform::Value>{{"IODisplayEDID", other}};
    });
    EXPECT_TRUE(view->showsDisplay());
    ASSERT_TRUE(view->rawEDID());
    EXPECT_EQ(view->rawEDID()->toStdString(), std::string(other.begin(), other.end()));
}

TEST(InfoView, ProposedFileNames)
{
    // Each slash becomes a hyphen and .edid is appended; spaces are kept.
    EXPECT_EQ(InfoView::proposedFileName("Left/Top"), "Left-Top.edid");
    EXPECT_EQ(InfoView::proposedFileName("a//b/"), "a--b-.edid");
    EXPECT_EQ(InfoView::proposedFileName("Studio 27 4K"), "Studio 27 4K.edid");
}

TEST(InfoView, ExportWritesTheSameBytes)
{
    InfoScene s;
    auto view = s.open(1);
    ASSERT_TRUE(view->exportButton()->isEnabled());
    EXPECT_FALSE(view->savedLabel()->isVisible());

    // An old file of the name is replaced whole.
    const std::filesystem::path file = s.dir / "Left-Top.edid";
    // A 300-byte file already there must end as exactly the 128 EDID bytes.
    test::writeFile(file, std::string(300, 'x'));
    view->exportButton()->click();
    ASSERT_EQ(s.panels.open(), 1u);
    EXPECT_EQ(s.panels.requests[0].kind, platform::PanelRequest::Kind::Save);
    EXPECT_EQ(s.panels.requests[0].proposedName, "Left-Top.edid");
    EXPECT_TRUE(s.panels.requests[0].canCreateFolders);
    EXPECT_EQ(s.panels.parents[0], view.get()) << "the panel belongs to the view's window";
    s.panels.answer(file);
    s.settle();

    const auto edid = test::edidOf(0x610, 0xA10B);
    EXPECT_EQ(contents(file), std::string(edid.begin(), edid.end()));
    EXPECT_TRUE(view->exported());
    EXPECT_TRUE(view->savedLabel()->isVisible());
    test::saveScreenshot(*view, "info-saved.png");
    // Nothing whose name starts with a dot may remain in the folder after the save.
    for (const auto& entry : std::filesystem::directory_iterator(s.dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "no temporary file is left";
    EXPECT_TRUE(s.messages.empty());
}

TEST(InfoView, NothingToExportOrNothingChosen)
{
    InfoScene s;
    auto side = s.open(2);
    EXPECT_FALSE(side->exportButton()->isEnabled()) << "a display without an EDID";

    auto view = s.open(1);
    view->exportButton()->click();
    // Cancelling the panel writes nothing and shows no message.
    s.panels.cancel();
    s.settle();
    EXPECT_FALSE(view->exported());

    EXPECT_TRUE(s.messages.empty());
}

TEST(InfoView, ADisplayUnpluggedWhileThePanelIsOpenIsStillSaved)
{
    InfoScene s;
    auto view = s.open(1);
    // The bytes are taken when the person asks; the panel answers after the unplug.
    view->exportButton()->click();
    ASSERT_EQ(s.panels.open(), 1u);
    // The display goes offline while the panel is still open, before it answers.
    s.change([](sim::WorldModel& m) { m.find(1)->online = false; });
    EXPECT_FALSE(view->showsDisplay());
    s.panels.answer(s.dir / "late.edid");
    s.settle();
    const auto edid = test::edidOf(0x610, 0xA10B);
    EXPECT_EQ(contents(s.dir / "late.edid"), std::string(edid.begin(), edid.end()));
    EXPECT_TRUE(view->exported());
    EXPECT_TRUE(s.messages.empty());
    // Back again, the display shows that it was saved.
    s.change([](sim::WorldModel& m) { m.find(1)->online = true; });
    EXPECT_TRUE(view->showsDisplay());
    EXPECT_TRUE(view->savedLabel()->isVisible());
}

TEST(InfoView, AFailedExportIsANotice)
{
    InfoScene s;
    // A folder this process may not write into; a privileged process writes anywhere but here.
    std::filesystem::path folder = s.dir / "locked";
    std::filesystem::create_directory(folder);
    // The folder is made read-only. If the process can still write there, the test uses /sys as
    // the unwritable place instead.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(folder.c_str(), W_OK) == 0)
        folder = "/sys";

    // Each sentence names the file and the system's cause.
    const struct {
        std::filesystem::path file;
        QString sentence;
    } cases[] = {
        {folder / "Left-Top.edid", QStringLiteral("The EDID could not be saved as “%1” (Permission denied).")
                                       .arg(QString::fromStdString((folder / "Left-Top.edid").string()))},
        {"/proc/Left-Top.edid", QStringLiteral("The EDID could not be saved as “/proc/Left-Top.edid” (No such file or directory).")},
        {s.dir / "missing" / "x.edid", QStringLiteral("The EDID could not be saved as “%1” (No such file or directory).")
                                           .arg(QString::fromStdString((s.dir / "missing" / "x.edid").string()))},
        // A place that is not a local file reaches the writer as an empty path.
        {std::filesystem::path(), QStringLiteral("Choose a local file to save the EDID in.")},
    };
    auto view = s.open(1);
    // Each failure shows exactly one message, equal to the notice, and leaves the view neither
    // exported nor showing the saved label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        s.messages.clear();
        view->exportButton()->click();
        s.panels.answer(c.file);
        s.settle();
        EXPECT_EQ(s.messages, std::vector<QString>{c.sentence});
        EXPECT_EQ(s.ovra().notice(), c.sentence);
        EXPECT_FALSE(view->exported());
        EXPECT_FALSE(view->savedLabel()->isVisible());
    }
    // Write permission is given back so the temporary directory can be removed.
    std::filesystem::permissions(s.dir / "locked", std::filesystem::perms::owner_all);
}

TEST(InfoView, EscapeClosesTheWindow)
{
    InfoScene s;
    std::unique_ptr<InfoView> view = s.open(1);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    // Escape on the active view hides its window.
    QTest::keyClick(view.get(), Qt::Key_Escape);
    EXPECT_FALSE(view->isVisible());
}

} // namespace
} // namespace vantile
