/*
 * Tests that the application's navigation opens each dialog in its own auxiliary window, and
 * checks how those windows look and behave. Windows are looked up by a kind prefix joined to a
 * display key, or by "settings". DefaultShell builds the application on the default simulated
 * world, with defaults in a temporary ini file, fake desktop services and a virtual scheduler. It
 * launches the application and drains the scheduler. After navigation, settle() runs virtual time
 * and Qt events before windows are looked up. Screenshots of each window are saved to the
 * artefacts folder.
 */
#include "app/aux_window.h"
#include "app/ovra_application.h"
#include "async/virtual_scheduler.h"
#include "dialogs/info_view.h"
#include "dialogs/mode_browser.h"
#include "dialogs/override_form.h"
#include "platform/fake/shell_fakes.h"
#include "state/user_defaults.h"

#include "support/temp_dir.h"
#include "ui/view_style.h"
#include "support/worlds.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace vantile {
namespace {

namespace sim = platform::sim;

// The shell on the default world, fake desktop services and virtual time.
struct DefaultShell {
    // Members are built in declaration order and destroyed in reverse, so the scheduler and its
    // scope outlive the application created in the constructor body.
    async::VirtualScheduler scheduler;
    async::ScopedScheduler scope{scheduler};
    test::TempDir dir;
    test::InstalledWorld installed{sim::World::defaultModel()};
    // The defaults live in an ini file inside this shell's own temporary folder, so each shell
    // starts apart from any other test's settings.
    UserDefaults defaults{std::make_unique<QSettings>(QString::fromStdString((dir / "defaults.ini").string()), QSettings::IniFormat)};
    platform::fake::FakeShellServices desktop;
    std::unique_ptr<OvraApplication> app;

    DefaultShell()
    {
        app = std::make_unique<OvraApplication>(defaults, desktop);
        app->launch({});
        // Drains the work queued by launch, so the displays are listed before a test asks for
        // them.
        scheduler.runUntilIdle();
    }
    ~DefaultShell()
    {
        // The application goes first, and the scheduler then runs whatever its teardown queued
        // while the scheduler still exists.
        app.reset();
        scheduler.runUntilIdle();
    }
    // Linear search of the listed displays. A missing id records a non-fatal failure and returns a
    // default display, so the test goes on.
    OvraDisplay listed(DisplayID id)
    {
        for (const OvraDisplay& d : app->ovra().displays())
            if (d.id == id)
                return d;
        ADD_FAILURE() << "display " << id << " is not listed";
        return {};
    }
    // Navigation queues work on the virtual scheduler and the resulting windows need Qt events, so
    // both run here.
    void settle()
    {
        scheduler.runUntilIdle();
        QApplication::processEvents();
    }
};

// VANTILE_ARTEFACTS is a string literal, joined at compile time with "/". The folder is made if
// missing, and a failed save names the file.
void saveScreenshot(QWidget* window, const QString& name)
{
    QDir().mkpath(QStringLiteral(VANTILE_ARTEFACTS));
    EXPECT_TRUE(window->grab().save(QStringLiteral(VANTILE_ARTEFACTS "/") + name)) << name.toStdString();
}

TEST(DialogWindows, NavigationOpensEachDialogInItsWindow)
{
    DefaultShell s;
    OvraState& ovra = s.app->ovra();
    // In the default world, id 1 is the built-in panel and id 2 the external monitor.
    const OvraDisplay panel = s.listed(1);
    const OvraDisplay monitor = s.listed(2);
    ovra.showModes(monitor);
    ovra.showInfo(panel);
    ovra.showOverride(monitor);
    s.settle();

    // There is one window per dialog kind and display, keyed by prefix plus the display's key.
    AuxWindow* modes = s.app->window("modes-" + monitor.key);
    AuxWindow* info = s.app->window("info-" + panel.key);
    AuxWindow* form = s.app->window("override-" + monitor.key);
    ASSERT_TRUE(modes && info && form);
    EXPECT_NE(qobject_cast<ModeBrowser*>(modes->content()), nullptr);
    EXPECT_NE(qobject_cast<InfoView*>(info->content()), nullptr);
    EXPECT_NE(qobject_cast<OverrideForm*>(form->content()), nullptr);
    EXPECT_EQ(modes->size(), QSize(500, 480));
    EXPECT_EQ(form->size(), QSize(490, 462));
    EXPECT_EQ(info->width(), 450);
    // Only a lower bound on height, because the info window grows to its content's minimum size
    // hint.
    EXPECT_GE(info->height(), 353);
    EXPECT_GE(info->height(), info->content()->minimumSizeHint().height()) << "the rows are never cut";

    saveScreenshot(modes, "modes-window.png");
    saveScreenshot(info, "info-window.png");
    saveScreenshot(form, "override-window.png");
    // A different display key gives a second info window beside the panel's.
    ovra.showInfo(monitor);
    s.settle();
    saveScreenshot(s.app->window("info-" + monitor.key), "info-window-monitor.png");

    // An open dialog comes forward with its state; its close button closes its own window.
    auto* browser = qobject_cast<ModeBrowser*>(modes->content());
    browser->setFilter(ModeBrowser::HiDPI);
    // Asking again returns the same window with its filter intact, so an open dialog is raised,
    // not rebuilt.
    ovra.showModes(monitor);
    EXPECT_EQ(s.app->window("modes-" + monitor.key), modes);
    EXPECT_EQ(browser->filter(), ModeBrowser::HiDPI);
    // The lookup is null straight after the click, with no settle, so closing is synchronous.
    browser->closeButton()->click();
    EXPECT_EQ(s.app->window("modes-" + monitor.key), nullptr);
    qobject_cast<OverrideForm*>(form->content())->closeButton()->click();
    EXPECT_EQ(s.app->window("override-" + monitor.key), nullptr);
    // Closing the other two windows leaves the panel's info window open.
    EXPECT_NE(s.app->window("info-" + panel.key), nullptr);
}

TEST(DialogWindows, PanelsBelongToTheDialogsWindow)
{
    DefaultShell s;
    const OvraDisplay monitor = s.listed(2);
    s.app->ovra().showOverride(monitor);
    AuxWindow* form = s.app->window("override-" + monitor.key);
    ASSERT_NE(form, nullptr);
    auto* content = qobject_cast<OverrideForm*>(form->content());
    content->nameField()->setText("Studio");
    // Export opens a panel through the fake desktop services, which record its parent.
    content->exportButton()->click();
    ASSERT_EQ(s.desktop.panels.open(), 1u);
    EXPECT_EQ(s.desktop.panels.parents[0], form);
    s.desktop.panels.cancel();
}

// Under a desktop theme that gives buttons a font of their own, the settings window's buttons
// and labels share one size, and the buttons keep room around their text; in the light and the
// dark palette.
TEST(DialogWindows, UnderADesktopThemeButtonsAndLabelsShareOneSizeAndKeepTheirPadding)
{
    // The fonts and palette are process-wide, so they are saved here and restored at the end for
    // later tests.
    const QFont font = QApplication::font();
    const QFont buttonFont = QApplication::font("QPushButton");
    const QPalette palette = QApplication::palette();
    QFont small = font;
    small.setPointSizeF(7.5);
    // A 7.5 pt font for the QPushButton class stands in for a theme that gives buttons a smaller
    // font of their own.
    QApplication::setFont(small, "QPushButton");
    ui::installViewStyle();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The light pass uses the style's standard palette. The dark pass overrides the window,
        // base and button colours with dark grey and their text roles with near white.
        QPalette scheme = QApplication::style()->standardPalette();
        if (dark) {
            for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
                scheme.setColor(role, QColor(0x2b, 0x2b, 0x2e));
            for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                scheme.setColor(role, QColor(0xf5, 0xf5, 0xf7));
        }
        QApplication::setPalette(scheme);
        // A fresh shell is made after the palette is set, so its windows are built under that
        // palette.
        DefaultShell s;
        s.app->openSettings();
        s.settle();
        AuxWindow* settings = s.app->window("settings");
        ASSERT_NE(settings, nullptr);
        for (QLabel* label : settings->findChildren<QLabel*>()) {
            // Labels whose font was set explicitly are skipped. Every other label must come out at
            // 13 px.
            if (!label->testAttribute(Qt::WA_SetFont)) {
                EXPECT_EQ(QFontInfo(label->font()).pixelSize(), 13) << label->text().toStdString();
            }
        }
        int found = 0;
        for (QPushButton* button : settings->findChildren<QPushButton*>()) {
            // Every button must be 13 px, despite the 7.5 pt class font.
            EXPECT_EQ(QFontInfo(button->font()).pixelSize(), 13) << button->text().toStdString();
            // Only the three named buttons, and only while visible within the settings window, get
            // the padding check: the size hint must fit the text plus kTextPadding on each side.
            for (const char* text : {"Create Virtual Screen…", "Redetect Displays", "Open App Menu"})
                if (button->text() == QString::fromUtf8(text) && button->isVisibleTo(settings)) {
                    ++found;
                    EXPECT_GE(button->sizeHint().width(),
                              button->fontMetrics().horizontalAdvance(button->text()) + 2 * ui::PaddedButtonStyle::kTextPadding)
                        << text;
                    EXPECT_GE(button->width(), button->sizeHint().width()) << text << " is laid out at its size";
                }
        }
        // Each of the three must be found visible exactly once.
        EXPECT_EQ(found, 3);
        saveScreenshot(settings, dark ? "settings-theme-font-dark.png" : "settings-theme-font-light.png");
    }
    // Restores the palette and the fonts saved at the start.
    QApplication::setPalette(palette);
    QApplication::setFont(buttonFont, "QPushButton");
    QApplication::setFont(font);
}

} // namespace
} // namespace vantile
