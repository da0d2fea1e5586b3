/*
 * Tests of the small UI kit, checked mostly through rendered pixels. Symbols must draw in the
 * asked tint and size, chevrons must be open strokes, and drawings must be cached per name, size,
 * tint and scale. Other tests cover the limit on paint threads, fonts and label opacities, a
 * ClickableRow taking clicks across its whole rectangle and tracking hover, and an Alert's button
 * order and single action. The inkOf and inkRuns helpers count a pixel as drawn when its alpha is
 * at least 128.
 */
#include "ui/alert.h"
#include "ui/clickable_row.h"
#include "ui/paint_threads.h"
#include "ui/style.h"
#include "ui/symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

namespace vantile::ui {
namespace {

// Counts the pixels that are drawn (not transparent) and checks they carry the tint.
struct Ink {
    int drawn = 0;
    // Starts true and can only become false, so an image with no drawn pixels counts as tinted.
    // Tests therefore also check the drawn count.
    bool tinted = true;
};

Ink inkOf(const QPixmap& pixmap, const QColor& tint)
{
    Ink ink;
    // Converting to ARGB32 gives each pixel's alpha and colour in one known format, whatever
    // format the pixmap was stored in.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint antialiased edge pixels below half opacity are neither counted nor checked
            // against the tint.
            if (c.alpha() < 128)
                continue;
            ++ink.drawn;
            // Each channel may differ from the tint by up to 2. For example, (201, 31, 59) passes
            // against (200, 30, 60), while (203, 30, 60) fails.
            if (std::abs(c.red() - tint.red()) > 2 || std::abs(c.green() - tint.green()) > 2 || std::abs(c.blue() - tint.blue()) > 2)
                ink.tinted = false;
        }
    return ink;
}

TEST(Symbols, EveryNameDrawsInTheAskedTint)
{
    const QColor tint(200, 30, 60);
    const QStringList names = Symbols::names();
    // A floor on the symbol count, so an empty or truncated list of names fails here instead of
    // passing the loop vacuously.
    EXPECT_GE(names.size(), 50);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Symbols::has(name));
        const QIcon icon = Symbols::icon(name, tint);
        ASSERT_FALSE(icon.isNull());
        const Ink ink = inkOf(icon.pixmap(QSize(32, 32)), tint);
        // More than 10 drawn pixels at 32 × 32 rules out a blank or nearly blank icon.
        EXPECT_GT(ink.drawn, 10);
        EXPECT_TRUE(ink.tinted);
        // Drawn at a higher pixel ratio, the pixmap has more pixels but the same logical size.
        const QPixmap sharp = Symbols::pixmap(name, QSize(16, 16), tint, 2);
        EXPECT_EQ(sharp.size(), QSize(32, 32));
        EXPECT_EQ(sharp.deviceIndependentSize(), QSizeF(16, 16));
    }
}

// The ink runs along one row (or column) of an image: separate stretches of drawn pixels.
int inkRuns(const QImage& image, int line, bool column)
{
    // A run starts at each drawn pixel whose predecessor was undrawn, or at the line's start. For
    // example, a line drawn as ..##..#.. has 2 runs.
    int runs = 0;
    bool inside = false;
    const int length = column ? image.height() : image.width();
    for (int i = 0; i < length; ++i) {
        // With `column` true, `line` is the x coordinate and i walks down y. Otherwise `line` is y
        // and i walks across x.
        const bool drawn = (column ? image.pixelColor(line, i) : image.pixelColor(i, line)).alpha() >= 128;
        runs += drawn && !inside;
        inside = drawn;
    }
    return runs;
}

TEST(Symbols, ChevronsAreOpenStrokesThatFillTheAskedSize)
{
    // A chevron is two arms meeting at a point: across its open side a line meets ink twice,
    // where a filled triangle meets it once. Its long side spans most of the asked size.
    struct Case {
        const char* name;
        bool pointsSideways; // open to the left
        bool opensUp;
    } cases[] = {
        {"chevron.right", true, false},        {"chevron.down", false, true},
        {"chevron.up", false, false},          {"chevron.compact.down", false, true},
        {"chevron.compact.up", false, false},
    };
    const QColor tint(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = Symbols::pixmap(c.name, QSize(32, 32), tint, 1).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(image.isNull());
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() >= 128)
                    ink |= QRect(x, y, 1, 1);
        ASSERT_FALSE(ink.isEmpty());
        // The span is measured along the chevron's long side: its height for a sideways one and
        // its width otherwise. It must be at least 32 * 3 / 5 = 19 pixels, using integer division.
        const int span = c.pointsSideways ? ink.height() : ink.width();
        EXPECT_GE(span, 32 * 3 / 5) << "the chevron is drawn at the size the row asks for";
        int line = 0;
        // The scan line lies a quarter of the way into the ink from its open side. For one that
        // opens up with ink from y = 8 to y = 23 (height 16), the line is 8 + 4 = 12.
        if (c.pointsSideways)
            line = ink.left() + ink.width() / 4;
        else
            line = c.opensUp ? ink.top() + ink.height() / 4 : ink.bottom() - ink.height() / 4;
        // A sideways chevron is scanned down a column at that x. The others are scanned along a
        // row at that y.
        EXPECT_EQ(inkRuns(image, line, c.pointsSideways), 2);
    }
}

// A symbol is read and drawn once per size, tint and scale: views repaint them on every step
// of a drag, through the pixmap call and through the icon alike.
TEST(Symbols, EachSizeAndTintIsDrawnOnce)
{
    const QColor red(200, 20, 20);
    for (const QString& name : {QStringLiteral("sun.max"), QStringLiteral("chevron.down")}) {
        SCOPED_TRACE(name.toStdString());
        const QPixmap once = Symbols::pixmap(name, QSize(18, 18), red);
        ASSERT_FALSE(once.isNull());
        // An equal cacheKey means the same pixmap data was handed back, not a second drawing of
        // the same symbol.
        EXPECT_EQ(Symbols::pixmap(name, QSize(18, 18), red).cacheKey(), once.cacheKey());
        const QIcon icon = Symbols::icon(name, red);
        // Repeated pixmap calls on one icon, and on a second icon of the same name and tint, must
        // share one drawing.
        EXPECT_EQ(icon.pixmap(QSize(18, 18)).cacheKey(), icon.pixmap(QSize(18, 18)).cacheKey());
        EXPECT_EQ(Symbols::icon(name, red).pixmap(QSize(18, 18)).cacheKey(), icon.pixmap(QSize(18, 18)).cacheKey());
        // Another tint, size or scale is another drawing, in its own colour.
        const QColor blue(20, 20, 200);
        const QPixmap other = Symbols::pixmap(name, QSize(18, 18), blue);
        EXPECT_NE(other.cacheKey(), once.cacheKey());
        EXPECT_GT(inkOf(other, blue).drawn, 0);
        EXPECT_TRUE(inkOf(other, blue).tinted);
        // Changing only the size, or only the scale, must produce a separate drawing.
        EXPECT_NE(Symbols::pixmap(name, QSize(24, 24), red).cacheKey(), once.cacheKey());
        EXPECT_NE(Symbols::pixmap(name, QSize(18, 18), red, 2).cacheKey(), once.cacheKey());
    }
}

TEST(Symbols, UnknownNamesAndOwnImages)
{
    // An unknown name gives false and null results, and the test expects no exception.
    EXPECT_FALSE(Symbols::has("no.such.symbol"));
    EXPECT_TRUE(Symbols::icon("no.such.symbol").isNull());
    EXPECT_TRUE(Symbols::pixmap("no.such.symbol", QSize(16, 16)).isNull());

    // The program's own images must have a path and take the tint like symbols do; an unknown
    // image name gives a null icon.
    EXPECT_FALSE(Symbols::imagePath("VantileStatusTemplate").isEmpty());
    const QColor white(255, 255, 255);
    const Ink ink = inkOf(Symbols::image("VantileStatusTemplate", white).pixmap(QSize(22, 22)), white);
    EXPECT_GT(ink.drawn, 20);
    EXPECT_TRUE(ink.tinted);
    EXPECT_TRUE(Symbols::image("Nothing").isNull());
}

// Painting a tall translucent panel, again and again, starts one worker thread at most.
TEST(PaintThreads, TallTranslucentFillsStartOneWorkerAtMost)
{
    // The limit is set before counting, so the count covers painting done under it.
    limitPaintThreads();
    const auto threads = [] {
        // On Linux each entry under /proc/self/task is one thread of this process. Comparing the
        // count before and after painting gives the number of threads that painting started.
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator());
    };
    const auto before = threads();
    // A tall panel is painted three times, each time with a translucent fill and an antialiased
    // translucent rounded rectangle.
    QImage panel(360, 600, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 3; ++i) {
        QPainter p(&panel);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(panel.rect(), QColor(30, 30, 30, 200));
        p.setBrush(QColor(200, 200, 200, 120));
        p.drawRoundedRect(QRectF(panel.rect()).adjusted(4, 4, -4, -4), 12, 12);
    }
    EXPECT_LE(threads() - before, 1);
}

TEST(Style, PixelSizedFontsAndLabelOpacities)
{
    // Fonts are sized in pixels, so pixelSize returns the number that was asked for.
    EXPECT_EQ(systemFont(13).pixelSize(), 13);
    EXPECT_EQ(systemFont(10, QFont::Medium).weight(), QFont::Medium);
    EXPECT_EQ(textFont(TextStyle::Headline).pixelSize(), 13);
    EXPECT_EQ(textFont(TextStyle::Headline).weight(), QFont::Bold);
    EXPECT_EQ(textFont(TextStyle::Caption2).pixelSize(), 10);

    QPalette palette;
    palette.setColor(QPalette::WindowText, QColor(10, 20, 30));
    const struct {
        Label level;
        double opacity;
    } cases[] = {{Label::Primary, 0.85}, {Label::Secondary, 0.5}, {Label::Tertiary, 0.26}, {Label::Quaternary, 0.1}};
    for (const auto& c : cases) {
        const QColor colour = labelColor(c.level, palette);
        EXPECT_NEAR(colour.alphaF(), c.opacity, 0.01);
        // rgb() drops alpha, so this compares the colour channels alone.
        EXPECT_EQ(colour.rgb(), QColor(10, 20, 30).rgb());
    }
}

TEST(ClickableRow, TheWholeRectangleTakesTheClick)
{
    ClickableRow row;
    // The layout and label are parented to the row, which deletes them when it is destroyed.
    auto* layout = new QHBoxLayout(&row);
    auto* label = new QLabel("A title", &row);
    layout->addWidget(label);
    row.resize(200, 25);
    row.show();
    QSignalSpy clicked(&row, &QAbstractButton::clicked);

    // On the child, in the empty part, and in the corners.
    for (QPoint at : {label->geometry().center(), QPoint(190, 12), QPoint(0, 0), QPoint(199, 24)}) {
        QTest::mouseClick(&row, Qt::LeftButton, {}, at);
    }
    EXPECT_EQ(clicked.count(), 4);
    // The label must ignore mouse events, so a click on it lands on the row itself.
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));

    QSignalSpy hovered(&row, &ClickableRow::hoveredChanged);
    // The enter event is sent directly, with local, window and global positions all at (5, 5), so
    // no real pointer movement is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.hovered());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.hovered());
    // Two hover changes: one on enter and one on leave.
    EXPECT_EQ(hovered.count(), 2);
}

TEST(Alert, CancelComesFirstAndTheActionRunsOnce)
{
    struct Case {
        const char* how;
        int actions;
    } cases[] = {{"action", 1}, {"cancel", 0}, {"escape", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        int actions = 0;
        int dismissals = 0;
        // A QPointer becomes null once the alert deletes itself, which is what the last check
        // relies on.
        QPointer<Alert> alert = Alert::ask(nullptr, "Disconnect Studio?", "You can reconnect it.", "Disconnect",
                                           [&] { ++actions; }, [&] { ++dismissals; });
        ASSERT_TRUE(alert);
        // The button indexes depend on the alert's child order, and Cancel must also be placed to
        // the left.
        const auto buttons = alert->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), "Cancel");
        EXPECT_EQ(buttons[1]->text(), "Disconnect");
        EXPECT_LT(buttons[0]->x(), buttons[1]->x()) << "Cancel stands first";
        EXPECT_TRUE(alert->actionButton()->isDefault());
        if (std::string(c.how) == "action")
            alert->actionButton()->click();
        else if (std::string(c.how) == "cancel")
            alert->cancelButton()->click();
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(dismissals, 1);
        // Deferred deletions run only when DeferredDelete events are processed. No event loop runs
        // here, so they are sent by hand before the QPointer is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alert) << "the alert deletes itself";
    }
}

} // namespace
} // namespace vantile::ui
