/*
 * Tests NewScreenForm, which creates a virtual screen. It first checks the static helpers
 * backingText and commonSizes, then the live form inside a fixed-size window over a simulated
 * world. FormScene builds the form, optionally seeded from one listed display as a template, and
 * counts close callbacks. It also offers helpers to type sizes, read and pick desktop-picker
 * entries, count virtual screens, and advance the fake scheduler while running queued events.
 * Tests cover strict number parsing, the backing-pixel line, what the picker offers, defaults and
 * templates, the error sentence on a failed create, and the timed pairing that mirrors the
 * template display onto the new screen or gives up.
 */
#include "dialogs/new_screen_form.h"

#include "dialog_scene.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantile {
namespace {

using namespace std::chrono_literals;

// The error sentence expected whenever a width or height fails to read as a whole number.
const QString kWholeNumber = QStringLiteral("Enter a whole number for the width and height.");
// The notice expected when pairing gives up.
const QString kPairLater =
    QStringLiteral("The virtual screen was created. Open Mirror Display to pair it after macOS finishes connecting.");

// The form in a window of the table's size, over the default world: the built-in panel (1) and
// the studio monitor (2).
struct FormScene : test::DialogScene {
    int closes = 0;
    // The form is parented to this window, which owns and deletes it; the window is declared
    // before the form pointer.
    QWidget window;
    NewScreenForm* form = nullptr;

    // target, when given, makes that listed display the form's template.
    explicit FormScene(test::sim::WorldModel model = test::sim::World::defaultModel(),
                       std::optional<DisplayID> target = std::nullopt)
        : DialogScene(std::move(model))
    {
        std::optional<OvraDisplay> display;
        if (target)
            display = listed(*target);
        form = new NewScreenForm(ovra(), [this] { ++closes; }, display, &window);
        auto* fill = new QVBoxLayout(&window);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(form);
        // A fixed size is used so the layout checks and screenshots are repeatable.
        window.setFixedSize(458, 326);
        window.show();
        settle();
    }
    // Stops the state before the scene's members are destroyed.
    ~FormScene() { ovra().stop(); }

    void type(const QString& width, const QString& height)
    {
        form->widthField()->setText(width);
        form->heightField()->setText(height);
    }
    QStringList pickerItems()
    {
        QStringList items;
        for (int i = 0; i < form->desktopPicker()->count(); ++i)
            items << form->desktopPicker()->itemText(i);
        return items;
    }
    void pick(const QString& text)
    {
        const int index = form->desktopPicker()->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        form->desktopPicker()->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for user picks, so it is
        // emitted here to act like one.
        emit form->desktopPicker()->activated(index);
    }
    // The number of virtual screens the state currently holds.
    std::size_t virtualScreens() { return OvraStateProbe::virtualScreens(ovra()).displayIDs().size(); }
    void advance(std::chrono::milliseconds by)
    {
        scheduler.advance(by);
        // Runs the events queued by timers that fired during the advance.
        QApplication::processEvents();
    }
};

// Per the cases, a leading plus is accepted, while surrounding spaces, decimals, empty fields and
// digit grouping are rejected. Each case gets a fresh scene, so screens from earlier cases do not
// add up.
TEST(NewScreenForm, WholeNumbersAreReadStrictly)
{
    const struct {
        const char* width;
        const char* height;
        bool made;
    } cases[] = {
        {"1920", "1080", true}, {"+1920", "1080", true}, {" 1920", "1080", false}, {"1920 ", "1080", false},
        {"1.5", "1080", false}, {"", "1080", false},     {"1920", "", false},      {"1,920", "1080", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.width + "' x '" + c.height + "'");
        FormScene s;
        s.type(QString::fromUtf8(c.width), QString::fromUtf8(c.height));
        s.form->createButton()->click();
        EXPECT_EQ(s.virtualScreens(), c.made ? 1u : 0u);
        EXPECT_EQ(s.closes, c.made ? 1 : 0);
        // The error label shows only when nothing was made.
        EXPECT_EQ(s.form->errorLabel()->isVisible(), !c.made);
        if (!c.made) {
            EXPECT_EQ(s.form->errorLabel()->text(), kWholeNumber);
        }
    }
}

TEST(NewScreenForm, TheBackingLineShowsPlainNumbersInRange)
{
    const QLocale before;
    // Under a German locale, grouped formatting would print 5120 as 5.120, so this checks that the
    // line uses plain digits.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // HiDPI doubles both sides: 2560 × 1440 gives 5120 × 2880.
    EXPECT_EQ(NewScreenForm::backingText("2560", "1440", true), QStringLiteral("5120 \u00D7 2880 backing pixels \u00B7 60 Hz"));
    EXPECT_EQ(NewScreenForm::backingText("8192", "1", false), QStringLiteral("8192 \u00D7 1 backing pixels \u00B7 60 Hz"));
    // The range applies to the typed size, not the backing: 8192 is allowed and doubles to 16384.
    EXPECT_EQ(NewScreenForm::backingText("+1", "8192", true), QStringLiteral("2 \u00D7 16384 backing pixels \u00B7 60 Hz"));
    // Zero, values above 8192, negatives and padded text give no line at all.
    for (auto [w, h] : {std::pair{"0", "1080"}, {"9000", "1080"}, {"1920", "8193"}, {"1920", "-5"}, {"1920", " 1080"}})
        EXPECT_EQ(NewScreenForm::backingText(w, h, true), std::nullopt) << w << " x " << h;

    FormScene s;
    // The default 1920 × 1080 with HiDPI on gives 3840 × 2160.
    EXPECT_EQ(s.form->backingLabel()->text(), QStringLiteral("3840 \u00D7 2160 backing pixels \u00B7 60 Hz"));
    // A common size fills both fields.
    QMenu* sizes = s.form->sizesButton()->menu();
    ASSERT_TRUE(sizes);
    QStringList titles;
    for (QAction* action : sizes->actions())
        titles << action->text();
    EXPECT_EQ(titles, NewScreenForm::commonSizes());
    EXPECT_EQ(titles, (QStringList{"1280 \u00D7 720", "1920 \u00D7 1080", "2560 \u00D7 1440", "3440 \u00D7 1440",
                                   "1080 \u00D7 1920"}));
    // The third entry, 2560 × 1440, fills both fields and updates the backing line.
    sizes->actions()[2]->trigger();
    EXPECT_EQ(s.form->widthField()->text(), "2560");
    EXPECT_EQ(s.form->heightField()->text(), "1440");
    EXPECT_EQ(s.form->backingLabel()->text(), QStringLiteral("5120 \u00D7 2880 backing pixels \u00B7 60 Hz"));
    s.form->hiDPIToggle()->setChecked(false);
    EXPECT_EQ(s.form->backingLabel()->text(), QStringLiteral("2560 \u00D7 1440 backing pixels \u00B7 60 Hz"));
    s.form->widthField()->setText("9000");
    // An out-of-range width hides the line instead of showing stale numbers.
    EXPECT_FALSE(s.form->backingLabel()->isVisible());
    QLocale::setDefault(before);
}

// A display that mirrors another (9) and a virtual screen ("Side") both exist here, yet neither is
// offered as a mirror target.
TEST(NewScreenForm, ThePickerOffersIndependentPhysicalDisplays)
{
    test::sim::WorldModel m = test::sim::World::defaultModel();
    test::sim::SimDisplay mirror = test::display(9);
    mirror.modes = {test::mode(1, 800, 600, 800, 600, 60)};
    mirror.currentMode = 1;
    mirror.mirrorSource = 1;
    mirror.screenName = "Projector";
    m.displays.push_back(mirror);
    FormScene s(m);
    OvraStateProbe::virtualScreens(s.ovra()).create(800, 600, false, QStringLiteral("Side"), true, false);
    // The form sees the new virtual screen only after a republish.
    s.republish();
    EXPECT_EQ(s.pickerItems(), (QStringList{"Extend desktop", "Mirror onto Built-in Panel", "Mirror onto Studio 27 4K"}));
    EXPECT_EQ(s.form->desktopPicker()->currentIndex(), 0);
    s.pick("Mirror onto Studio 27 4K");
    // The chosen entry maps to display 2's key.
    EXPECT_EQ(s.form->mirrorKey(), s.listed(2).key);
    // A republish keeps the choice.
    s.republish();
    EXPECT_EQ(s.form->desktopPicker()->currentText(), "Mirror onto Studio 27 4K");
}

TEST(NewScreenForm, FromATemplateAndByDefaultAsSeen)
{
    {
        FormScene s;
        EXPECT_EQ(s.form->nameField()->text(), "");
        EXPECT_EQ(s.form->nameField()->placeholderText(), "Vantile Display");
        EXPECT_EQ(s.form->widthField()->text(), "1920");
        EXPECT_EQ(s.form->heightField()->text(), "1080");
        EXPECT_TRUE(s.form->hiDPIToggle()->isChecked());
        EXPECT_FALSE(s.form->reconnectToggle()->isChecked());
        EXPECT_EQ(s.form->desktopPicker()->currentText(), "Extend desktop");
        EXPECT_EQ(s.form->widthField()->accessibleName(), "Logical width");
        EXPECT_EQ(s.form->heightField()->accessibleName(), "Logical height");
        EXPECT_EQ(s.form->sizesButton()->toolTip(), "Common sizes");
        test::saveScreenshot(s.window, "new-screen-form-default.png");
    }
    {
        // Using display 1 as the template copies its size 1512 × 982, adds HiDPI to its name and
        // preselects mirroring onto it. The backing doubles to 3024 × 1964.
        FormScene s(test::sim::World::defaultModel(), 1);
        EXPECT_EQ(s.form->nameField()->text(), "Built-in Panel HiDPI");
        EXPECT_EQ(s.form->widthField()->text(), "1512");
        EXPECT_EQ(s.form->heightField()->text(), "982");
        EXPECT_TRUE(s.form->hiDPIToggle()->isChecked());
        EXPECT_EQ(s.form->desktopPicker()->currentText(), "Mirror onto Built-in Panel");
        EXPECT_EQ(s.form->backingLabel()->text(), QStringLiteral("3024 \u00D7 1964 backing pixels \u00B7 60 Hz"));
        test::saveScreenshot(s.window, "new-screen-form-template.png");
    }
}

TEST(NewScreenForm, ATemplateThatMirrorsIsStillOfferedAndChosen)
{
    test::sim::WorldModel m = test::sim::World::defaultModel();
    // Display 2 mirrors display 1 here, yet as the template it is still offered and chosen.
    m.displays[1].mirrorSource = 1;
    FormScene s(m, 2);
    EXPECT_EQ(s.pickerItems(), (QStringList{"Extend desktop", "Mirror onto Built-in Panel", "Mirror onto Studio 27 4K"}));
    EXPECT_EQ(s.form->desktopPicker()->currentText(), "Mirror onto Studio 27 4K");
}

TEST(NewScreenForm, AFailedCreateKeepsTheWindowWithTheSentence)
{
    FormScene s;
    // 5000 is a whole number but out of range, so the create fails with the range sentence and
    // nothing closes.
    s.type("5000", "1080");
    s.form->createButton()->click();
    EXPECT_EQ(s.closes, 0);
    EXPECT_EQ(s.virtualScreens(), 0u);
    EXPECT_EQ(s.form->errorLabel()->text(),
              QStringLiteral("Width must be 320\u20134096 and height must be 200\u20134096 for this density."));
    EXPECT_TRUE(s.form->errorLabel()->isVisible());
    // The window grows when the line needs room; nothing is cut off.
    s.settle();
    // The window has grown to at least the form's minimum height, so the longer sentence fits.
    EXPECT_GE(s.window.height(), s.form->minimumSizeHint().height());
    test::saveScreenshot(s.window, "new-screen-form-error.png");

    // The next create clears it and succeeds.
    s.type("1280", "720");
    // Padding around the name is trimmed to "Desk".
    s.form->nameField()->setText("  Desk  ");
    s.form->reconnectToggle()->setChecked(true);
    s.form->createButton()->click();
    EXPECT_EQ(s.closes, 1);
    ASSERT_EQ(OvraStateProbe::virtualScreens(s.ovra()).profiles().size(), 1u);
    const VirtualProfile profile = OvraStateProbe::virtualScreens(s.ovra()).profiles().front();
    EXPECT_EQ(profile.name, "Desk");
    EXPECT_TRUE(profile.hiDPI);
    EXPECT_TRUE(profile.reconnectOnLaunch);
    // The settings show the new screen.
    const DisplayID id = *OvraStateProbe::virtualScreens(s.ovra()).displayIDs().begin();
    // After a create, the settings move to the new screen.
    EXPECT_EQ(s.ovra().settingsTarget(), s.listed(id).key);
}

TEST(NewScreenForm, PairingMirrorsTheTargetOntoTheNewScreen)
{
    FormScene s(test::sim::World::defaultModel(), 2);
    s.form->createButton()->click();
    EXPECT_EQ(s.closes, 1);
    const DisplayID screen = *OvraStateProbe::virtualScreens(s.ovra()).displayIDs().begin();
    // Pairing is not immediate: no countdown right after Create, then a 15-second one after 100
    // ms.
    EXPECT_FALSE(s.ovra().countdown());
    s.advance(100ms);
    EXPECT_EQ(s.ovra().countdown(), 15);
    EXPECT_EQ(s.presented, 1);
    // Display 2 now mirrors the new virtual screen.
    EXPECT_EQ(s.installed.platform().displays().mirrorSource(2), screen);
    EXPECT_TRUE(s.messages.empty());
}

TEST(NewScreenForm, PairingGivesUpWithANoticeOrEndsSilently)
{
    using Step = std::function<void(FormScene&)>;
    // A 60-second listing delay keeps the new screen unlisted for the whole case.
    const Step slowListing = [](FormScene& s) { s.world.edit([](test::sim::WorldModel& m) { m.virtualDelayMs = 60000; }); };
    const struct {
        const char* what;
        Step before; // before Create
        Step during; // 300 ms after it
        bool notice;
    } cases[] = {
        {"the screen is not listed in time", slowListing, {}, true},
        {"the target has gone", [](FormScene& s) {
             s.world.edit([](test::sim::WorldModel& m) { m.displays[1].online = false; });
         }, {}, true},
        // Mirroring would only bring the open confirmation forward and the pairing would be lost.
        {"a preview is open", [](FormScene& s) { s.ovra().changeMode(s.listed(1), s.listed(1).modes.back()); }, {},
         true},
        {"the screen is released", slowListing, [](FormScene& s) { OvraStateProbe::virtualScreens(s.ovra()).releaseAll(); }, false},
        {"the state stops", slowListing, [](FormScene& s) { s.ovra().stop(); }, false},
    };
    // In each case the notice, if any, falls at 1200 ms after Create: 300 + 899 ms stay silent and
    // the next 1 ms brings it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FormScene s(test::sim::World::defaultModel(), 2);
        if (c.before)
            c.before(s);
        const int presentedBefore = s.presented;
        s.form->createButton()->click();
        ASSERT_EQ(s.virtualScreens(), 1u);
        s.advance(300ms);
        if (c.during)
            c.during(s);
        s.advance(899ms);
        EXPECT_TRUE(s.messages.empty()) << "not before the twelfth attempt";
        s.advance(1ms);
        if (c.notice) {
            EXPECT_EQ(s.messages, (std::vector<QString>{kPairLater}));
            EXPECT_EQ(s.ovra().notice(), kPairLater);
        } else {
            EXPECT_TRUE(s.messages.empty());
            EXPECT_FALSE(s.ovra().notice());
        }
        // No preview is started by pairing, and display 2 is left unmirrored.
        EXPECT_EQ(s.presented, presentedBefore) << "no preview of the pairing";
        EXPECT_EQ(s.installed.platform().displays().mirrorSource(2), 0u);
        s.advance(5s);
        // A further five seconds add no second notice.
        EXPECT_LE(s.messages.size(), 1u);
    }
}

TEST(NewScreenForm, PairingOutlivesTheStateQuietly)
{
    // Held by pointer so its state can be stopped and destroyed while pairing is still pending.
    auto s = std::make_unique<FormScene>(test::sim::World::defaultModel(), 2);
    s->world.edit([](test::sim::WorldModel& m) { m.virtualDelayMs = 60000; });
    s->form->createButton()->click();
    s->ovra().stop();
    // The state is gone while a pairing attempt remains scheduled; the advance checks that nothing
    // is reported afterward.
    s->state.reset();
    s->advance(2s);
    EXPECT_TRUE(s->messages.empty());
    s->state = std::make_unique<OvraState>(s->defaults); // so the scene can stop one
}

} // namespace
} // namespace vantile
