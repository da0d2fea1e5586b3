/*
 * Tests the Qt stream window and its canvas directly, and once through DisplayStreams with the
 * real window factory. Canvases are fed frames rendered from the simulated capture picture. Tests
 * drive the options menu, framing actions, mouse and keys, then check menu state, placement,
 * button geometry, repainted regions and the pixel colours of grabbed images. Screenshots are
 * saved to the artefacts directory, and StreamWindow tests also cover closing keys, deferred
 * deletion and the resize that settles back to the locked shape.
 */
#include "stream_scene.h"

#include "platform/sim/capture_picture.h"
#include "stream/window/stream_canvas.h"
#include "stream/window/stream_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPaintEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vantile {
namespace {

namespace sim = platform::sim;
using namespace std::chrono_literals;

using platform::sim::CapturePicture;

QString artefacts()
{
    // The directory comes from the VANTILE_ARTEFACTS build definition and is created on each call
    // if it is missing.
    const QString dir = QStringLiteral(VANTILE_ARTEFACTS);
    QDir().mkpath(dir);
    return dir;
}

// A frame of the simulated picture of display 1 (2560 × 1440 points) at 1920 × 1080.
platform::FrameRef pictureFrame(int width = 1920, int height = 1080, std::uint64_t number = 42)
{
    auto frame = std::make_shared<platform::FrameBuffer>();
    frame->width = width;
    frame->height = height;
    CapturePicture picture;
    // The picture is rendered into the buffer at whatever size it was given, so one source picture
    // serves every frame size used here; number is passed on as the frame number.
    picture.render({1, 2560, 1440, 24}, number, *frame);
    return frame;
}

struct MenuItem {
    QString title;
    bool enabled;
    bool checked;
    bool operator==(const MenuItem&) const = default;
};

std::vector<MenuItem> items(QMenu* menu)
{
    std::vector<MenuItem> out;
    // Separators are skipped, so indices into the result count only real items.
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out.push_back({a->text(), a->isEnabled(), a->isChecked()});
    return out;
}

QMenu* submenu(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a->menu();
    return nullptr;
}

TEST(StreamCanvas, MenuItemsFollowTheFraming)
{
    StreamCanvas canvas(false);
    canvas.resize(480, 270);
    canvas.showFrame(pictureFrame());
    std::unique_ptr<QMenu> menu(canvas.optionsMenu());
    EXPECT_EQ(menu->title(), "View options");
    // By default Fit, the aspect lock and 0° are checked, and Center Image is disabled because
    // nothing has been panned.
    EXPECT_EQ(items(menu.get()), (std::vector<MenuItem>{{"Fit to Window", true, true},
                                                        {"Fill Window", true, false},
                                                        {"Lock Window Aspect Ratio", true, true},
                                                        {"Flip Horizontally", true, false},
                                                        {"Rotate Clockwise", true, false},
                                                        {"Zoom", true, false},
                                                        {"Center Image", false, false},
                                                        {"Reset View", true, false}}));
    EXPECT_EQ(items(submenu(menu.get(), "Rotate Clockwise")),
              (std::vector<MenuItem>{{"0°", true, true}, {"90°", true, false}, {"180°", true, false}, {"270°", true, false}}));

    int aspectChanges = 0;
    canvas.onWindowAspectChange = [&] { ++aspectChanges; };
    // The menu's own items carry the actions.
    submenu(menu.get(), "Zoom")->actions()[3]->trigger(); // 200 %
    EXPECT_EQ(canvas.framing().zoomPercent, 200);
    submenu(menu.get(), "Rotate Clockwise")->actions()[1]->trigger();
    // A quarter turn changes the window's shape and reports one aspect change; Fill and Flip do
    // not, and toggling the lock gives the second.
    EXPECT_EQ(aspectChanges, 1);
    canvas.changeFraming({FramingAction::Kind::Fill});
    canvas.changeFraming({FramingAction::Kind::Flip});
    canvas.changeFraming({FramingAction::Kind::LockAspect});
    EXPECT_EQ(aspectChanges, 2);

    std::unique_ptr<QMenu> again(canvas.optionsMenu());
    const std::vector<MenuItem> now = items(again.get());
    // A menu built afresh shows the new framing: Fill replaces Fit, the lock is off and Flip is
    // checked.
    EXPECT_EQ(now[0], (MenuItem{"Fit to Window", true, false}));
    EXPECT_EQ(now[1], (MenuItem{"Fill Window", true, true}));
    EXPECT_EQ(now[2], (MenuItem{"Lock Window Aspect Ratio", true, false}));
    EXPECT_EQ(now[3], (MenuItem{"Flip Horizontally", true, true}));
    EXPECT_EQ(items(submenu(again.get(), "Zoom"))[3], (MenuItem{"200%", true, true}));

    // A full-screen canvas has no aspect lock to offer.
    StreamCanvas full(true);
    std::unique_ptr<QMenu> fullMenu(full.optionsMenu());
    // Without the lock item, the full-screen menu has seven entries instead of eight.
    EXPECT_EQ(items(fullMenu.get()).size(), 7u);
    ASSERT_NE(full.stopButton(), nullptr);
    EXPECT_EQ(full.stopButton()->accessibleName(), "Stop streaming");
    EXPECT_EQ(full.optionsButton()->toolTip(), QString::fromUtf8("View options — fit, fill, flip, rotate and zoom"));
}

// At 200 % the picture follows a drag one to one until its edge meets the view's; "Center
// Image" is offered once it moved. At 100 % the picture cannot move.
TEST(StreamCanvas, PanDragAtTwiceTheSize)
{
    StreamCanvas canvas(false);
    canvas.resize(480, 270);
    canvas.showFrame(pictureFrame());
    // At 100 % a press on the picture moves the window, with an arrow cursor; at 200 % it pans
    // instead, shown by the open hand.
    EXPECT_TRUE(canvas.mouseDownCanMoveWindow());
    EXPECT_EQ(canvas.cursor().shape(), Qt::ArrowCursor);
    canvas.changeFraming(FramingAction::zoom(200));
    EXPECT_FALSE(canvas.mouseDownCanMoveWindow());
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);

    QTest::mousePress(&canvas, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(&canvas, QPoint(230, 90));
    // The drag from 200, 100 to 230, 90 moves the centre from the view's 240, 135 by +30 and −10.
    EXPECT_NEAR(canvas.placement().center.x, 240 + 30, 1e-9);
    EXPECT_NEAR(canvas.placement().center.y, 135 - 10, 1e-9);
    // Far past the limit: the centre stops 240 and 135 away.
    QTest::mouseMove(&canvas, QPoint(900, -400));
    // At 200 % the fitted 480 × 270 picture becomes 960 × 540, so its centre may stray at most 240
    // and 135 from the view's centre: x stops at 480 and y at 0.
    EXPECT_NEAR(canvas.placement().center.x, 480, 1e-9);
    EXPECT_NEAR(canvas.placement().center.y, 0, 1e-9);
    QTest::mouseRelease(&canvas, Qt::LeftButton, {}, QPoint(900, -400));

    std::unique_ptr<QMenu> menu(canvas.optionsMenu());
    // Index 6 is Center Image, now enabled because the picture was panned.
    EXPECT_TRUE(items(menu.get())[6].enabled);
    canvas.changeFraming({FramingAction::Kind::Center});
    EXPECT_EQ(canvas.framing().pan, (Point{0, 0}));
    // Back to 100 %: nothing to pan.
    canvas.changeFraming(FramingAction::zoom(100));
    EXPECT_TRUE(canvas.mouseDownCanMoveWindow());

    // A full-screen canvas never moves its window.
    StreamCanvas full(true);
    full.resize(480, 270);
    EXPECT_FALSE(full.mouseDownCanMoveWindow());
}

TEST(StreamWindow, KeysThatClose)
{
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool closes;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true},
        {Qt::Key_W, Qt::ControlModifier, true},
        {Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_W, Qt::NoModifier, false},
        {Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, false},
        {Qt::Key_Q, Qt::ControlModifier, false},
    };
    // Only Escape alone and Control with W alone close the window; adding Shift or Alt, or using
    // other keys, does not.
    for (const auto& c : cases)
        EXPECT_EQ(StreamWindow::closesWindow(c.key, c.modifiers), c.closes) << c.key << " " << int(c.modifiers);

    // Escape on a real window closes it and tells its owner once.
    auto* window = new StreamWindow(false);
    QPointer<StreamWindow> alive(window);
    int closes = 0;
    window->onClose = [&] { ++closes; };
    window->resize(480, 270);
    window->show();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "deleted later on the event loop";
}

// The desktop has no aspect constraint: a resize the person made takes the window's shape
// back once it rests, keeping the area; without a shape the size stays.
TEST(StreamWindow, AResizeSettlesBackToTheShape)
{
    StreamWindow window(false);
    // Locks a 16 : 9 shape with a 180 × 101 minimum, which also becomes the widget's minimum size.
    window.setAspectConstraint({StreamSize{16, 9}, StreamSize{180, 101}});
    window.resize(480, 270);
    window.show();
    window.resize(640, 270);
    QTest::qWait(StreamWindow::kSettleMs + 150);
    // 640 × 270 has an area of 172800, and the 16 : 9 size with that area is about 554.3 × 311.8,
    // rounded to 554 × 312. The wait is kSettleMs with 150 ms to spare.
    EXPECT_EQ(window.size(), QSize(554, 312));
    EXPECT_EQ(window.minimumSize(), QSize(180, 101));

    window.setAspectConstraint({std::nullopt, StreamSize{160, 100}});
    window.resize(333, 211);
    QTest::qWait(StreamWindow::kSettleMs + 150);
    // Without a locked shape, the 333 × 211 size the person chose stays.
    EXPECT_EQ(window.size(), QSize(333, 211));
}

TEST(StreamWindow, OptionsMenuOpensUnderItsButton)
{
    StreamWindow window(false);
    window.resize(480, 270);
    window.move(100, 50);
    window.show();
    QAbstractButton* button = window.canvas()->optionsButton();
    // The button is 32 × 24 and sits 6 in from the top and right edges: 480 − 6 − 32 = 442.
    EXPECT_EQ(button->size(), QSize(32, 24));
    // Over the picture's top-right corner, where the title bar would hold it.
    EXPECT_EQ(button->mapTo(&window, QPoint(0, 0)), QPoint(480 - 6 - 32, 6));
    // The menu opens at the button's bottom-left corner in global coordinates, 24 being the
    // button's height.
    EXPECT_EQ(StreamCanvas::optionsMenuPoint(button), button->mapToGlobal(QPoint(0, 24)));
}

// The picture with a quarter turn and a mirror, rendered: the red top-left marker must land in
// the top-left corner again (turned to the top-right, then mirrored back).
TEST(StreamCanvas, RenderedPictureShowsTheTurnAndTheMirror)
{
    // A 640 × 360 picture in a 480 × 480 view: turned a quarter it is 360 × 640, fitted to 270 ×
    // 480 with 105 on each side. The marker turned to the top-right therefore sits near 480 − 105
    // − 5, and once mirrored back near 105 + 5.
    const struct {
        int turns;
        bool flip;
        QPoint redNear; // where the red marker lands in a 480 × 480 view
        const char* file;
    } cases[] = {
        {0, false, {5, 120 + 5}, "canvas-plain.png"},
        {1, false, {480 - 5 - 105, 5}, "canvas-turned.png"},
        {1, true, {105 + 5, 5}, "canvas-turned-flipped.png"},
    };
    for (const auto& c : cases) {
        StreamCanvas canvas(false);
        canvas.resize(480, 480);
        canvas.showFrame(pictureFrame(640, 360));
        canvas.changeFraming(FramingAction::rotation(c.turns));
        if (c.flip)
            canvas.changeFraming({FramingAction::Kind::Flip});
        const QImage shot = canvas.grab().toImage();
        // Each rendering is saved before its pixel is checked, so a failure leaves the image to
        // inspect.
        shot.save(artefacts() + "/" + c.file);
        const QColor at = shot.pixelColor(c.redNear);
        // Red above 200 with green and blue under 90 counts as the red marker.
        EXPECT_GT(at.red(), 200) << c.file;
        EXPECT_LT(at.green(), 90) << c.file;
        EXPECT_LT(at.blue(), 90) << c.file;
    }
}

// A frame that says where it differs from the one on screen repaints only that part of the
// view, wherever the framing puts it; one that does not say repaints all of it.
TEST(StreamCanvas, RepaintsOnlyTheChangedPart)
{
    struct Regions final : QObject {
        std::vector<QRegion> painted;
        // Records each paint region and returns false, so the canvas still paints.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                painted.push_back(static_cast<QPaintEvent*>(e)->region());
            return false;
        }
    };
    // The changed part is 100, 100, 40 × 20 in a 640 × 360 frame. Unturned, the 0.75 scale puts it
    // at 75, 75, 30 × 15, which contains 90, 82. Turned clockwise, the frame is 360 × 640, scaled
    // by 270/640 ≈ 0.42 to about 152 wide and centred 164 in; the part's centre, 120, 110, turns
    // to 250, 120 and lands near 269, 51.
    const struct {
        int turns;
        QPoint inside; // where the changed part lands in the 480 × 270 view
    } cases[] = {{0, {90, 82}}, {1, {269, 51}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns);
        StreamCanvas canvas(false);
        canvas.resize(480, 270);
        canvas.changeFraming(FramingAction::rotation(c.turns));
        canvas.showFrame(pictureFrame(640, 360));
        canvas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        QApplication::processEvents();
        Regions regions;
        // The filter goes on only after the first frame has painted, so it sees just the repaints
        // checked below.
        canvas.installEventFilter(&regions);

        // The next frame copies the buffer on screen and only marks a rectangle as changed, so the
        // repaint must follow the marking, not the pixels.
        auto next = std::make_shared<platform::FrameBuffer>(*canvas.backingBuffer());
        next->changes = std::vector<Rect>{{100, 100, 40, 20}};
        canvas.showFrame(next);
        QApplication::processEvents();
        ASSERT_EQ(regions.painted.size(), 1u);
        const QRect part = regions.painted[0].boundingRect();
        EXPECT_TRUE(part.contains(c.inside)) << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
        // The repainted part must be under a twentieth of the view's area, far below a full
        // repaint.
        EXPECT_LT(part.width() * part.height(), 480 * 270 / 20);
        if (c.turns == 0) {
            EXPECT_TRUE(part.contains(QRect(75, 75, 30, 15)));
        }

        auto unknown = std::make_shared<platform::FrameBuffer>(*next);
        // With no change list, the whole view is repainted.
        unknown->changes.reset();
        canvas.showFrame(unknown);
        QApplication::processEvents();
        ASSERT_EQ(regions.painted.size(), 2u);
        EXPECT_EQ(regions.painted[1].boundingRect(), canvas.rect());
    }
}

// The full-screen canvas with its two buttons at the top right, and a paused picture.
TEST(StreamCanvas, FullScreenButtonsAndPausedStatus)
{
    StreamCanvas full(true);
    full.resize(1280, 800);
    full.showFrame(pictureFrame(1280, 720));
    full.show();
    QAbstractButton* options = full.optionsButton();
    QAbstractButton* stop = full.stopButton();
    const QRect o(options->mapTo(&full, QPoint(0, 0)), options->size());
    const QRect x(stop->mapTo(&full, QPoint(0, 0)), stop->size());
    // The stop button ends 14 in from the right edge, the options button is 12 from the top, and
    // an 8-point gap separates the two.
    EXPECT_EQ(x.right() + 1, 1280 - 14) << "14 points in from the trailing edge";
    EXPECT_EQ(o.top(), 12);
    EXPECT_EQ(x.left() - (o.right() + 1), 8);
    EXPECT_EQ(stop->toolTip(), "Stop streaming (Esc)");
    EXPECT_TRUE(full.grab().toImage().save(artefacts() + "/full-screen-canvas.png"));

    StreamCanvas paused(false);
    paused.resize(480, 270);
    // A new canvas shows the starting status, and the first frame hides it.
    EXPECT_EQ(paused.statusText(), QString::fromUtf8("Starting preview…"));
    paused.showFrame(pictureFrame());
    EXPECT_FALSE(paused.statusVisible());
    paused.clearPicture();
    paused.setStatus("Display paused", true);
    paused.show();
    const QImage shot = paused.grab().toImage();
    EXPECT_TRUE(shot.save(artefacts() + "/paused.png"));
    // With the picture cleared, the paused canvas paints black at the corner.
    EXPECT_EQ(shot.pixelColor(3, 3), QColor(Qt::black));
}

// A picture-in-picture window on the simulated capture, through the streams as the shell
// wires them.
TEST(StreamWindow, PictureInPictureShowsTheSimulatedPicture)
{
    test::StreamScene s;
    StreamWindows windows;
    // The real StreamWindows factory replaces the fake surfaces, as the shell wires it, while the
    // pointer stays off every screen.
    s.streams->setWindowSystem(&windows, &s.pointer);
    s.open(1);
    s.settle();
    s.advance(100ms);
    // The visible top-level StreamWindow is taken as the one the stream opened.
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<StreamWindow*>(w) && w->isVisible())
            shown = w;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QString::fromUtf8("Studio Panel — Picture in picture"));
    EXPECT_EQ(shown->size(), QSize(480, 270));
    auto* window = static_cast<StreamWindow*>(shown);
    EXPECT_FALSE(window->canvas()->statusVisible());
    // The window is 480 × 270, while the image keeps the capture's 1920 × 1080.
    EXPECT_EQ(window->canvas()->imageSize(), (StreamSize{1920, 1080}));
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(shot.save(artefacts() + "/picture-in-picture.png"));
    EXPECT_GT(shot.pixelColor(3, 3).red(), 200) << "the red marker in the top-left corner";

    // Stopping closes and, later, deletes the window.
    QPointer<QWidget> alive(shown);
    // stopAll closes the window at once; deletion waits for the DeferredDelete events, sent here
    // by hand.
    s.streams->stopAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

} // namespace
} // namespace vantile
