/*
 * Saves PNG screenshots of the settings view into the build's artefacts folder. It covers each
 * page and a few special states, under two palettes: the style's standard palette as the light
 * one, and a dark one built here. Each test changes the global application palette, and the first
 * one also changes the version, then restores them at the end, since both outlive the scene. Every
 * palette pass gets a fresh SettingsScene. save grabs the whole view, and it only fails the test
 * when the grab is empty or the file cannot be written.
 */
#include "settings_scene.h"

#include "settings/display_options_page.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QStyle>
#include <QTest>

namespace vantile::settings {
namespace {

using test::SettingsScene;

// setColor without a group sets a role for every colour group. Only the three text roles then get
// a separate grey for disabled widgets.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x26, 0x26, 0x28);
    const QColor text(0xe8, 0xe8, 0xea);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x20));
    p.setColor(QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2e));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x41, 0x9c, 0xff));
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x42));
    p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x32));
    p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x74));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x74));
    return p;
}

void save(QWidget& view, const QString& name)
{
    // The folder comes from a compile-time macro and is created, along with its parents, when
    // missing.
    const QString folder = QStringLiteral(VANTILE_ARTEFACTS "/settings");
    QDir().mkpath(folder);
    // grab renders the widget into a pixmap itself, so the saved image does not depend on what
    // else is on screen.
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// Each page on the default world, in the light and the dark palette, kept with the build.
TEST(Screenshots, EveryPageLightAndDark)
{
    const QPalette saved = QApplication::palette();
    const QString version = QCoreApplication::applicationVersion();
    // A fixed version, so the About page shows the same text in every screenshot.
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SettingsScene s;
        // The brightness reads of the first reload finish.
        s.scheduler.runUntilIdle();
        SettingsView& v = s.open();
        save(v, QStringLiteral("overview-") + scheme);

        // The default world's display 1 is the built-in one, so this shows the built-in display's
        // options page.
        s.ovra().setSettingsTarget(s.listed(1).key);
        s.settle();
        ASSERT_NE(v.displayOptions(), nullptr);
        save(v, QStringLiteral("display-builtin-") + scheme);

        // Details are turned on before retargeting to display 2, so its page is built with the
        // details rows shown. They are turned off again before the other pages.
        s.ovra().options().setDetailed(true);
        s.ovra().setSettingsTarget(s.listed(2).key);
        s.settle();
        save(v, QStringLiteral("display-external-details-") + scheme);
        s.ovra().options().setDetailed(false);

        const std::pair<PreferencePage, const char*> pages[] = {
            {PreferencePage::application, "application"},
            {PreferencePage::menu, "menu"},
            {PreferencePage::keyboard, "keyboard"},
            {PreferencePage::about, "about"},
        };
        for (const auto& [page, name] : pages) {
            v.setPage(page);
            s.settle();
            save(v, QString::fromLatin1(name) + QLatin1Char('-') + scheme);
        }
    }
    QApplication::setPalette(saved);
    QCoreApplication::setApplicationVersion(version);
}

// The overview with two saved virtual screens, one of them connected.
TEST(Screenshots, OverviewWithVirtualScreens)
{
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        // The seed writes two virtual screen profiles as JSON into the defaults before the state
        // is made, so the state loads them.
        SettingsScene s(platform::sim::World::defaultModel(), [](UserDefaults& d) {
            d.setData(QByteArray(R"([
                {"id":7,"name":"Studio HiDPI","width":1920,"height":1080,"hiDPI":true,"reconnectOnLaunch":true},
                {"id":8,"name":"Sidecar","width":1280,"height":800,"hiDPI":false,"reconnectOnLaunch":false}])"),
                      "virtualScreens");
        });
        // Connects the first profile through the probe, then reloads so that the connected screen
        // is listed.
        OvraStateProbe::virtualScreens(s.ovra()).connect(OvraStateProbe::virtualScreens(s.ovra()).profiles().front());
        s.ovra().reload();
        SettingsView& v = s.open();
        save(v, QStringLiteral("overview-virtual-") + (dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
    QApplication::setPalette(saved);
}

// The keyboard focus on a strip item and on the selected page of the sidebar.
TEST(Screenshots, KeyboardFocusOnTheStripAndTheSidebar)
{
    const QPalette saved = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        SettingsScene s;
        SettingsView& v = s.open();
        v.activateWindow();
        // Waits for the window to become active, so the focus set below takes effect before each
        // grab.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
        // Marks the focus as coming from the keyboard, so the style draws its focus indicator.
        v.setAttribute(Qt::WA_KeyboardFocusChange);
        // Focus with TabFocusReason goes first to the second strip button, then to the sidebar's
        // displays page button.
        v.stripButtons()[1]->setFocus(Qt::TabFocusReason);
        save(v, QStringLiteral("focus-strip-") + scheme);
        v.pageButton(PreferencePage::displays)->setFocus(Qt::TabFocusReason);
        save(v, QStringLiteral("focus-sidebar-") + scheme);
    }
    QApplication::setPalette(saved);
}

} // namespace
} // namespace vantile::settings
