/*
 * Drives the override form through a test scene built on a simulated display world, clicking its
 * buttons and answering its file panels as a user would. Each scene builds the form for one listed
 * display, shows it, lets it settle, and counts how often its close callback runs. The tests check
 * several things: how the form reads the display's EDID and pixel size, how it validates the size
 * fields, how it collects modes by Add and by generating scaled sizes, how it gates and performs
 * export into vendor and product folders, and how it reports refusals and system failures in its
 * message label.
 */
#include "dialogs/override_form.h"

#include "dialog_scene.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <fstream>
#include <iterator>

namespace vantile {
namespace {

using test::DialogScene;
namespace sim = platform::sim;
using Mode = OverrideForm::Mode;

constexpr const char* kOverrideUuidA = "4C1F0B52-6E3A-4D8B-9A41-2F7C9E1D0A01";
// The vendor and product set on the simulated display appear in hexadecimal in the identity label
// (10AC, A0C7) and in lower case in the export folder names (10ac, a0c7).
constexpr std::uint32_t kOverrideVendor = 0x10AC;
constexpr std::uint32_t kOverrideProduct = 0xA0C7;

// One monitor (1) of vendor 10AC, product A0C7 in its 2560 × 1440 mode, with its EDID.
sim::WorldModel monitorWorld()
{
    sim::WorldModel m;
    sim::SimDisplay a = test::display(1, kOverrideUuidA);
    a.vendor = kOverrideVendor;
    a.model = kOverrideProduct;
    a.screenName = "Desk";
    a.modes = {test::mode(1, 2560, 1440, 2560, 1440, 60)};
    a.currentMode = 1;
    // The EDID sits under the IODisplayEDID key, so the form opens with an original EDID and its
    // import button offers a replacement.
    a.info = std::map<std::string, platform::Value>{{"IODisplayEDID", test::edidOf(kOverrideVendor, kOverrideProduct)}};
    m.displays = {a};
    return m;
}

// Owns one form and hands it the scene's panels and files fakes, so every file panel the form
// opens is recorded in panels and is answered or cancelled by the test.
struct OverrideFormScene : DialogScene {
    int closes = 0;
    std::unique_ptr<OverrideForm> form;
    // Defaults to the one-monitor world and its display 1; a test can pass another world, as the
    // export test does with a display that has no EDID.
    explicit OverrideFormScene(sim::WorldModel model = monitorWorld(), DisplayID id = 1) : DialogScene(std::move(model))
    {
        // The close callback only counts, so a test can check that one click on Close calls it
        // once.
        form = std::make_unique<OverrideForm>(ovra(), listed(id), [this] { ++closes; }, panels, files);
        form->resize(490, 462);
        form->show();
        // settle lets the shown form process pending events before the test reads its widgets.
        settle();
    }
    // The form is released first, while the panels and files it was handed still exist.
    ~OverrideFormScene() { form.reset(); }
    // Sets both fields as raw UTF-8 text, so cases can feed signs, spaces, full-width digits and
    // other input exactly as typed.
    void size(const char* width, const char* height)
    {
        form->widthField()->setText(QString::fromUtf8(width));
        form->heightField()->setText(QString::fromUtf8(height));
    }
    // An absent message reads as an empty string, so it compares directly with an expected
    // sentence.
    QString message() const { return form->message().value_or(QString()); }
    // Writes the bytes into the scene's temporary folder and returns that path, ready to be given
    // as a panel answer.
    std::filesystem::path edidFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        test::writeFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return dir / name;
    }
};

TEST(OverrideForm, OpensWithTheDisplaysOwnEDIDAndPixelSize)
{
    OverrideFormScene s;
    // A display whose dictionary carries an EDID opens with it as the original, with its current
    // mode's pixel size in the fields and the HiDPI switch on.
    EXPECT_TRUE(s.form->original());
    EXPECT_EQ(s.form->widthField()->text(), "2560");
    EXPECT_EQ(s.form->heightField()->text(), "1440");
    EXPECT_TRUE(s.form->hidpiSwitch()->isChecked());
    EXPECT_EQ(s.form->identityLabel()->text(), "Desk · Vendor 10AC, product A0C7");
    EXPECT_EQ(s.form->countLabel()->text(), "0 custom modes");
    EXPECT_EQ(s.form->importButton()->text(), "Import Replacement EDID…");
    // Clear stays hidden until a replacement is imported, and Reveal stays hidden until an export
    // has written a file, as later tests show.
    EXPECT_TRUE(s.form->clearButton()->isHidden());
    EXPECT_TRUE(s.form->revealButton()->isHidden());
    EXPECT_TRUE(s.form->messageLabel()->isHidden());
    s.form->closeButton()->click();
    EXPECT_EQ(s.closes, 1);
}

TEST(OverrideForm, SizeFields)
{
    // The two refusals differ: Add names the ranges, while generating asks for the panel's native
    // size.
    const QString addRefusal = "Width must be 320–16384, and height must be 200–16384.";
    const QString generateRefusal = "Enter the panel's native pixel dimensions before generating scaled sizes.";
    // Only ASCII digits, optionally led by a plus sign, inside the inclusive ranges pass, so 320
    // and 16384 are accepted while 319 and 16385 are refused. Spaces, an exponent, a minus, a
    // decimal point, full-width digits and a value too large for any integer are all refused.
    const struct {
        const char* width;
        const char* height;
        // A mode is width, height and scale; scale 2 comes from the HiDPI switch, which starts on.
        std::optional<Mode> added; // none: both buttons refuse
    } cases[] = {
        {"1920", "1080", Mode{1920, 1080, 2}},
        {"+1920", "1080", Mode{1920, 1080, 2}},
        {"320", "200", Mode{320, 200, 2}},
        {"16384", "16384", Mode{16384, 16384, 2}},
        {"319", "1080", std::nullopt},
        {"1920", "199", std::nullopt},
        {"16385", "1080", std::nullopt},
        {"1920", "16385", std::nullopt},
        {" 1920", "1080", std::nullopt},
        {"1920 ", "1080", std::nullopt},
        {"1e3", "1080", std::nullopt},
        {"", "1080", std::nullopt},
        {"1920", "", std::nullopt},
        {"+", "1080", std::nullopt},
        {"-1920", "1080", std::nullopt},
        {"1920.0", "1080", std::nullopt},
        {"１９２０", "1080", std::nullopt},
        {"99999999999999999999", "1080", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " × " + c.height);
        // A fresh scene per case, so one case's modes or message never carry into the next.
        OverrideFormScene s;
        s.size(c.width, c.height);
        s.form->add();
        if (c.added) {
            EXPECT_EQ(s.form->modes(), (std::vector<Mode>{*c.added}));
            EXPECT_EQ(s.form->message(), std::nullopt);
        } else {
            EXPECT_TRUE(s.form->modes().empty());
            EXPECT_EQ(s.message(), addRefusal);
            // An invalid size must also stop generation, leaving the list empty and showing its
            // own sentence.
            s.form->generateScaledSizes();
            EXPECT_TRUE(s.form->modes().empty());
            EXPECT_EQ(s.message(), generateRefusal);
        }
    }
}

TEST(OverrideForm, AddTwiceMakesOneRow)
{
    OverrideFormScene s;
    s.size("1920", "1080");
    s.form->add();
    // An unreadable width is refused and shows the status line before the duplicate Add.
    s.size("x", "1080");
    s.form->add();
    EXPECT_FALSE(s.form->messageLabel()->isHidden());
    s.size("1920", "1080");
    // Same width, height and scale as the first row: no second row is added, yet the status line
    // is cleared.
    s.form->add();
    EXPECT_EQ(s.form->modes(), (std::vector<Mode>{Mode{1920, 1080, 2}}));
    EXPECT_EQ(s.form->modeList()->count(), 1);
    EXPECT_EQ(s.form->modeList()->item(0)->data(Qt::AccessibleTextRole).toString(), "1920 × 1080 · HiDPI");
    EXPECT_TRUE(s.form->messageLabel()->isHidden()) << "the second Add clears the status line";
    EXPECT_EQ(s.form->widthField()->text(), "1920") << "the fields keep their text";

    // With HiDPI off the mode has scale 1, labelled "1×", so it differs from the first row and is
    // added.
    s.form->hidpiSwitch()->setChecked(false);
    s.form->add();
    EXPECT_EQ(s.form->modes(), (std::vector<Mode>{{1920, 1080, 2}, {1920, 1080, 1}}));
    EXPECT_EQ(s.form->modeList()->item(1)->data(Qt::AccessibleTextRole).toString(), "1920 × 1080 · 1×");
    EXPECT_EQ(s.form->countLabel()->text(), "2 custom modes");
}

TEST(OverrideForm, GenerateScaledSizesOnce)
{
    OverrideFormScene s;
    // A 1× mode added by hand before generating stays ahead of the generated ones.
    s.size("1280", "800");
    s.form->hidpiSwitch()->setChecked(false);
    s.form->add();
    s.size("3840", "2160");
    // From 3840 × 2160 the sizes step down by 64 × 36, giving 3776 × 2124 first and 3712 × 2088
    // next. The steps end at 1920 × 1080 after 29 of them, so 30 sizes are generated, and with the
    // manual mode the list holds 31.
    s.form->generateScaledSizes();
    const std::vector<Mode>& modes = s.form->modes();
    ASSERT_EQ(modes.size(), 31u);
    EXPECT_EQ(modes[0], (Mode{1280, 800, 1})) << "what was there stays in front";
    EXPECT_EQ(modes[1], (Mode{3776, 2124, 2}));
    EXPECT_EQ(modes[30], (Mode{1920, 1080, 2}));
    // Generating again from the same size adds nothing, since every generated mode is already
    // listed.
    s.form->generateScaledSizes();
    EXPECT_EQ(s.form->modes().size(), 31u);
    EXPECT_EQ(s.form->modeList()->count(), 31);
    EXPECT_EQ(s.form->countLabel()->text(), "31 custom modes");

    // Removing by value drops that row, so the next generated size moves up to index 1.
    s.form->removeMode(Mode{3776, 2124, 2});
    EXPECT_EQ(s.form->modes().size(), 30u);
    EXPECT_EQ(s.form->modeList()->count(), 30);
    EXPECT_EQ(s.form->modeList()->item(1)->data(Qt::AccessibleTextRole).toString(), "3712 × 2088 · HiDPI");
}

TEST(OverrideForm, ExportNeedsTheOriginalEDIDAndSomethingToExport)
{
    // Without an EDID on appearance nothing else enables the export.
    sim::WorldModel bare = monitorWorld();
    // An empty info dictionary leaves the display without an EDID, so the form has no original.
    bare.displays[0].info = std::map<std::string, platform::Value>{};
    OverrideFormScene s(bare);
    EXPECT_FALSE(s.form->original());
    EXPECT_EQ(s.form->importButton()->text(), "Import Original EDID…");
    s.form->nameField()->setText("Desk Pro");
    s.form->add();
    // A name and a mode are present, yet export stays disabled while there is no original.
    EXPECT_FALSE(s.form->exportButton()->isEnabled());

    // A file of another vendor or product is refused and the label stays.
    s.form->importButton()->click();
    ASSERT_EQ(s.panels.open(), 1u);
    EXPECT_EQ(s.panels.requests[0].kind, platform::PanelRequest::Kind::OpenFile);
    EXPECT_EQ(s.panels.requests[0].title, "Choose original display EDID");
    EXPECT_FALSE(s.panels.requests[0].canCreateFolders);
    // The product C7A0 does not match the display's A0C7, so the identity check refuses the file.
    s.panels.answer(s.edidFile("other.edid", test::edidOf(kOverrideVendor, 0xC7A0)));
    EXPECT_EQ(s.message(), "The EDID vendor or product ID differs from the selected display.");
    EXPECT_EQ(s.form->importButton()->text(), "Import Original EDID…");

    s.form->importButton()->click();
    // A file with the display's own vendor and product becomes the original; the import button
    // switches to replacements and export enables.
    s.panels.answer(s.edidFile("own.edid", test::edidOf(kOverrideVendor, kOverrideProduct)));
    EXPECT_EQ(s.form->message(), std::nullopt);
    EXPECT_EQ(s.form->importButton()->text(), "Import Replacement EDID…");
    EXPECT_TRUE(s.form->exportButton()->isEnabled());

    // With an original present, export needs at least one of a non-blank name, a mode or a
    // replacement; a name made only of spaces or line breaks counts as none.
    const struct {
        const char* what;
        const char* name;
        bool mode;
        bool replacement;
        bool enabled;
    } cases[] = {
        {"nothing", "", false, false, false},
        {"a name of spaces only", "   ", false, false, false},
        {"a name of line breaks", "\n\t", false, false, false},
        {"a name", "Desk Pro", false, false, true},
        {"a mode", "", true, false, true},
        {"a replacement", "", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OverrideFormScene t;
        t.form->nameField()->setText(QString::fromUtf8(c.name));
        if (c.mode)
            t.form->add();
        if (c.replacement) {
            t.form->importButton()->click();
            EXPECT_EQ(t.panels.requests.back().title, "Choose replacement display EDID");
            // The extra argument makes the replacement's bytes differ from the original's.
            t.panels.answer(t.edidFile("replacement.edid", test::edidOf(kOverrideVendor, kOverrideProduct, 0x77)));
            EXPECT_FALSE(t.form->clearButton()->isHidden());
        }
        EXPECT_EQ(t.form->exportButton()->isEnabled(), c.enabled);
        if (c.replacement) {
            // Clearing the replacement removes the only thing there was to export, so export
            // disables again.
            t.form->clearButton()->click();
            EXPECT_FALSE(t.form->exportButton()->isEnabled());
        }
    }
}

TEST(OverrideForm, ExportTwiceIntoOneFolder)
{
    OverrideFormScene s;
    s.form->nameField()->setText("Desk Pro");
    s.form->exportButton()->click();
    ASSERT_EQ(s.panels.open(), 1u);
    // Exporting asks for a folder with exactly this request and writes nothing before the answer.
    const platform::PanelRequest folderRequest{platform::PanelRequest::Kind::ChooseFolder, "Choose an export folder", "Export Here", "", true};
    EXPECT_EQ(s.panels.requests[0], folderRequest);
    s.panels.answer(s.dir.path());
    // The override lands under the chosen folder in DisplayVendorID-10ac/DisplayProductID-a0c7,
    // with the IDs in lower-case hexadecimal.
    const std::filesystem::path written = s.dir / "DisplayVendorID-10ac" / "DisplayProductID-a0c7";
    ASSERT_EQ(s.form->file(), written);
    EXPECT_FALSE(s.form->revealButton()->isHidden());
    const std::string first = test::readFile(written);
    EXPECT_NE(first.find("<string>Desk Pro</string>"), std::string::npos);

    s.form->nameField()->setText("Desk Max");
    s.form->exportButton()->click();
    s.panels.answer(s.dir.path());
    // A second export into the same folder is refused instead of replacing the first file.
    EXPECT_EQ(s.message(), "An override already exists here. Choose another folder or confirm replacement.");
    // Even with 30 new modes and a new name, the refusal holds.
    s.size("3840", "2160");
    s.form->generateScaledSizes();
    s.form->nameField()->setText("Desk Max");
    s.form->exportButton()->click();
    s.panels.answer(s.dir.path());
    s.settle();
    test::saveScreenshot(*s.form, "override-refused.png");
    // After both refusals, the stored path and the file's contents are still those of the first
    // export.
    EXPECT_EQ(s.form->file(), written) << "the reveal button keeps pointing at the first file";
    EXPECT_EQ(test::readFile(written), first);
    // Only the written file remains in its folder, so a refused export leaves nothing partial
    // behind.
    for (const auto& entry : std::filesystem::directory_iterator(written.parent_path()))
        EXPECT_EQ(entry.path(), written) << "no temporary file is left";

    s.form->revealButton()->click();
    EXPECT_EQ(s.files.revealed, (std::vector<std::filesystem::path>{written}));

    // A place that is not a local file reaches the writer as an empty path.
    s.form->exportButton()->click();
    // An empty path stands for a place that is not local, and the form asks for a local folder.
    s.panels.answer(std::filesystem::path());
    EXPECT_EQ(s.message(), "Choose a local export folder.");
    // Cancelling changes nothing.
    s.form->exportButton()->click();
    // Cancelling the panel leaves the earlier message as it was.
    s.panels.cancel();
    EXPECT_EQ(s.message(), "Choose a local export folder.");
}

TEST(OverrideForm, ASystemFailureNamesTheFolderAndTheCause)
{
    OverrideFormScene s;
    s.form->nameField()->setText("Desk Pro");
    // The folder does not exist, so the write fails and the system's cause is reported.
    const std::filesystem::path missing = s.dir / "missing";
    // Each sentence names the chosen folder in quotes and ends with the system's error text in
    // parentheses; one scene serves both cases, so each failure replaces the last message.
    const struct {
        std::filesystem::path folder;
        QString sentence;
    } cases[] = {
        {missing, QStringLiteral("The override could not be exported to “%1” (No such file or directory).")
                      .arg(QString::fromStdString(missing.string()))},
        {"/proc", QStringLiteral("The override could not be exported to “/proc” (No such file or directory).")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        s.form->exportButton()->click();
        s.panels.answer(c.folder);
        EXPECT_EQ(s.message(), c.sentence);
        // A failed export leaves no written file for the reveal button to show.
        EXPECT_FALSE(s.form->file());
    }
}

TEST(OverrideForm, AnUnpluggedDisplayAsksNoPanel)
{
    OverrideFormScene s;
    s.form->nameField()->setText("Desk Pro");
    // The display goes offline before export, so the form refuses without opening any panel.
    s.change([](sim::WorldModel& m) { m.find(1)->online = false; });
    s.form->exportButton()->click();
    EXPECT_EQ(s.panels.open(), 0u);
    EXPECT_EQ(s.message(), "Reconnect this display to export its profile.");

    // Unplugged while the panel was open: the answer finds the display gone.
    s.change([](sim::WorldModel& m) { m.find(1)->online = true; });
    s.form->exportButton()->click();
    // Unplugged while the panel is open: the display is checked again when the answer arrives, and
    // no folder is created.
    s.change([](sim::WorldModel& m) { m.find(1)->online = false; });
    s.panels.answer(s.dir.path());
    EXPECT_EQ(s.message(), "Reconnect this display to export its profile.");
    EXPECT_FALSE(std::filesystem::exists(s.dir / "DisplayVendorID-10ac"));
}

TEST(OverrideForm, EndToEndOnTheDefaultWorld)
{
    DialogScene s;
    // Display 2 of the default world is the monitor under test.
    const OvraDisplay monitor = s.listed(2);
    OverrideForm form(s.ovra(), monitor, [] {}, s.panels, s.files);
    form.resize(490, 462);
    form.show();
    s.settle();
    EXPECT_EQ(form.identityLabel()->text(), "Studio 27 4K · Vendor 5650, product 273B");
    ASSERT_TRUE(form.original()) << "the monitor's EDID from its framebuffer";
    EXPECT_EQ(form.widthField()->text(), "3840");
    EXPECT_EQ(form.heightField()->text(), "2160");
    // The Generate button from 3840 × 2160 on an empty list gives the same 30 sizes as
    // generateScaledSizes.
    form.generateButton()->click();
    EXPECT_EQ(form.modes().size(), 30u);
    form.nameField()->setText("Studio 27 4K HiDPI");
    ASSERT_TRUE(form.exportButton()->isEnabled());
    form.exportButton()->click();
    s.panels.answer(s.dir.path());
    EXPECT_EQ(form.message(), std::nullopt);
    const std::filesystem::path written = s.dir / "DisplayVendorID-5650" / "DisplayProductID-273b";
    ASSERT_EQ(form.file(), written);
    // The written file is a property list holding the product name key, the given name and the
    // scaled resolutions.
    const std::string plist = test::readFile(written);
    EXPECT_NE(plist.find("<key>DisplayProductName</key>"), std::string::npos);
    EXPECT_NE(plist.find("<string>Studio 27 4K HiDPI</string>"), std::string::npos);
    EXPECT_NE(plist.find("<integer>22096</integer>"), std::string::npos);
    EXPECT_NE(plist.find("<key>scale-resolutions</key>"), std::string::npos);
    form.revealButton()->click();
    EXPECT_EQ(s.files.revealed, (std::vector<std::filesystem::path>{written}));
}

TEST(OverrideForm, TheModelNameFieldHasAName)
{
    OverrideFormScene s;
    // The name field's accessible name is what assistive tools read for it.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(s.form->nameField())->text(QAccessible::Name), "Optional model name");
}

} // namespace
} // namespace vantile
