/*
 * Checks the menu's row widgets: a MenuAction row fires its callback on a click anywhere in its
 * area and draws a hover highlight only while enabled, and a long title is cut short ahead of its
 * chevron. A FooterButton carries its title only as a tool tip and accessible name, an ItemRow
 * chooses which symbol its mark shows, and MenuHeight folds height reports by keeping the largest.
 * Each test builds one widget alone, shows it and compares callback counts or grabbed images.
 */
#include "menu/footer_button.h"
#include "menu/item_row.h"
#include "menu/menu_rows.h"
#include "ui/symbol_view.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace vantile {
namespace {

TEST(MenuAction, ClicksAnywhereInItsRowAndHighlightsOnHover)
{
    int pressed = 0;
    MenuAction row("Redetect Displays", "arrow.clockwise", {}, [&] { ++pressed; });
    row.resize(276, row.sizeHint().height());
    row.show();
    EXPECT_EQ(row.height(), 25);
    // The points are near the leading edge, on the top pixel row and at the bottom-right corner,
    // the last pixel inside a 276 by 25 row, so the whole rectangle takes the click.
    for (QPoint at : {QPoint(10, 12), QPoint(140, 1), QPoint(275, 24)})
        QTest::mouseClick(&row, Qt::LeftButton, {}, at);
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(row.chevronView(), nullptr);

    // Images are compared rather than colours: the highlight must change the drawing, and leaving
    // must restore it pixel for pixel.
    const QImage before = row.grab().toImage();
    // Enter and Leave events are sent straight to the row, so no real pointer has to move over it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    EXPECT_NE(row.grab().toImage(), before) << "the hover highlight is drawn";
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(row.grab().toImage(), before);
}

TEST(MenuAction, ADisabledRowDoesNotHighlightOnHover)
{
    MenuAction row("Set as Main Display", "m.circle.fill", {}, [] { });
    row.resize(276, 25);
    row.setEnabled(false);
    row.show();
    const QImage rest = row.grab().toImage();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(row.grab().toImage(), rest);

    // Enabled under the resting pointer it highlights, and disabled again it stops.
    QSignalSpy hovered(&row, &ui::ClickableRow::hoveredChanged);
    row.setEnabled(true);
    EXPECT_TRUE(row.hovered());
    row.setEnabled(false);
    EXPECT_FALSE(row.hovered());
    EXPECT_EQ(row.grab().toImage(), rest);
    // One emission for each change: on at setEnabled(true) under the resting pointer, off at
    // setEnabled(false).
    EXPECT_EQ(hovered.count(), 2);
}

TEST(MenuAction, LongTitleIsCutAndTheChevronKeepsItsPlace)
{
    MenuAction row(QString("Stream Display ").repeated(8), "macwindow.on.rectangle", "chevron.right", [] { });
    row.resize(276, 25);
    row.show();
    // Processing events lets the layout place the chevron and the label before their geometry is
    // read.
    QApplication::processEvents();
    ASSERT_NE(row.chevronView(), nullptr);
    const QRect chevron = row.chevronView()->geometry();
    // QRect::right() is left + width - 1, so a chevron ending 8 points from the 276 edge has
    // right() 276 - 8 - 1 = 267.
    EXPECT_EQ(chevron.right(), 276 - 8 - 1) << "8 points from the trailing edge";
    EXPECT_TRUE(row.titleLabel()->shownText().endsWith(QChar(0x2026)));
    EXPECT_LT(row.titleLabel()->geometry().right(), chevron.left());
    EXPECT_EQ(row.titleLabel()->text(), row.title()) << "the title is shown verbatim";
}

TEST(FooterButton, TitleOnlyAsToolTipAndAccessibleName)
{
    int pressed = 0;
    FooterButton button("Close menu", "xmark", [&] { ++pressed; });
    EXPECT_EQ(button.toolTip(), "Close menu");
    EXPECT_EQ(button.accessibleName(), "Close menu");
    EXPECT_TRUE(button.text().isEmpty());
    // The size is fixed at 19 by 19 before the button is shown.
    EXPECT_EQ(button.size(), QSize(19, 19));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
}

TEST(ItemRow, TheMarkWinsOverTheSymbolAndThePlainRowShowsASmallDot)
{
    struct Case {
        bool checked;
        const char* symbol;
        const char* shown;
        int size;
    };
    // The checkmark is shown whenever the row is checked, whatever the symbol. An unchecked row
    // shows its own symbol, and with none it falls back to "circle" at size 4 instead of 11.
    const Case cases[] = {
        {true, "star", "checkmark", 11},
        {true, "", "checkmark", 11},
        {false, "star", "star", 11},
        {false, "", "circle", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        int pressed = 0;
        ItemRow row("1920 × 1080", c.checked, c.symbol, [&] { ++pressed; });
        EXPECT_EQ(row.shownSymbol(), c.shown);
        EXPECT_EQ(row.mark()->symbol(), c.shown);
        EXPECT_EQ(row.mark()->symbolSize(), c.size);
        row.resize(250, row.sizeHint().height());
        row.show();
        // The click lands near the top-right corner of a 250-wide row, away from the mark, and it
        // still counts in every case, checked rows included.
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(240, 2));
        EXPECT_EQ(pressed, 1) << "a marked row still acts";
    }
}

TEST(ItemRow, ALongTitleStaysOnOneLineAndTheRowTwentyThreeHigh)
{
    ItemRow row(QString("Stream to Studio Display ").repeated(6), false, {}, [] { });
    row.resize(250, 23);
    row.show();
    QApplication::processEvents();
    EXPECT_EQ(row.height(), 23);
    EXPECT_TRUE(row.titleLabel()->shownText().endsWith(QChar(0x2026)));
    // The label ends at x = 242 at most, so it keeps 8 points clear of the trailing edge even when
    // the title is cut.
    EXPECT_LE(row.titleLabel()->geometry().right(), 250 - 8);
}

TEST(MenuHeight, DefaultsToZeroAndKeepsTheLargest)
{
    double value = MenuHeight::defaultValue;
    EXPECT_EQ(value, 0);
    // Trace: 0 and 120 gives 120, then 310.5, then 200 leaves 310.5.
    for (double report : {120.0, 310.5, 200.0})
        value = MenuHeight::reduce(value, report);
    EXPECT_EQ(value, 310.5);
}

} // namespace
} // namespace vantile
