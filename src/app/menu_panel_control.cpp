#include "app/menu_panel_control.h"

#include "app/app_menu_panel.h"
#include "app/menu_placement.h"
#include "app/qt_rect.h"
#include "app/real_screen.h"
#include "async/scheduler.h"
#include "menu/quick_panel.h"
#include "state/ovra_state.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdint>

namespace vantile {

using platform::DesktopScreen;
using platform::Point;
using platform::PressKind;
using platform::Rect;
using platform::StatusPress;

namespace {

// The press time and the event time come from one clock; an event more than this far from now
// is not the event behind the press.
constexpr double kPressEventReach = 1.0;
// A click at the time of the last status-item press is that press.
constexpr double kSamePress = 0.005;
// Height reports at or below this are not a real layout.
constexpr double kSmallestReport = 35;
constexpr double kReportSlack = 0.5;

} // namespace

MenuPanelControl::MenuPanelControl(OvraState& ovra, platform::ShellServices& shell, QObject* parent)
    : QObject(parent), ovra_(ovra), shell_(shell)
{
}

MenuPanelControl::~MenuPanelControl()
{
    delete panel_;
}

void MenuPanelControl::build(const QList<QAction*>& commands)
{
    panel_ = new AppMenuPanel(QSize(int(kPanelWidth), int(desiredHeight_)));
    // The content reports its height and closes the panel; both callbacks hold the control weakly.
    QPointer<MenuPanelControl> self(this);
    auto* content = new QuickPanel(
        ovra_, ovra_.options(),
        [self](double height) {
            if (self)
                self->measured(height);
        },
        [self] {
            if (self)
                self->hide();
        });
    content_ = content;
    auto* viewport = new MenuViewport(panel_->size(), content);
    auto* fill = new QVBoxLayout(panel_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(viewport);
    QPointer<MenuViewport> weakViewport(viewport);
    panel_->fitContent = [weakViewport](QSize size) {
        if (!weakViewport)
            return;
        if (weakViewport->size() != size)
            weakViewport->resize(size);
        weakViewport->material()->setGeometry(0, 0, size.width(), size.height());
        weakViewport->host()->setGeometry(0, 0, size.width(), size.height());
    };
    for (QAction* command : commands)
        panel_->addAction(command);
}

bool MenuPanelControl::isVisible() const
{
    return panel_ && panel_->isVisible();
}

void MenuPanelControl::toggle(const std::optional<StatusPress>& press)
{
    if (press) {
        const double now = platform::shellClock();
        lastLogoPress_ = std::abs(press->timestamp - now) <= kPressEventReach ? press->timestamp : now;
        if (press->kind == PressKind::Secondary) {
            if (secondaryPress)
                secondaryPress();
            return;
        }
        if (std::optional<DesktopScreen> screen = menuBarScreen(press->pointer)) {
            menuScreen_ = screen->frame;
            menuAnchorX_ = press->pointer.x;
        }
    }
    if (isVisible())
        hide();
    else
        open();
}

void MenuPanelControl::open()
{
    if (!panel_)
        return;
    ovra_.reload();
    place();
    panel_->show();
    panel_->raise();
    panel_->activateWindow();
    // Opened from the keyboard (the tray's own activation, a shortcut, "--show-menu"), the
    // panel is worked from the keyboard at once.
    content_->focusFirst();
    if (platform::StatusItem* item = status())
        item->setHighlighted(true);
}

void MenuPanelControl::hide()
{
    if (!panel_)
        return;
    panel_->hide();
    if (platform::StatusItem* item = status())
        item->setHighlighted(false);
}

void MenuPanelControl::place()
{
    if (!panel_)
        return;
    const std::vector<DesktopScreen> screens = shellScreens();
    platform::StatusItem* item = status();
    const std::optional<Rect> button = item ? item->buttonRect() : std::nullopt;
    std::optional<std::int64_t> recorded;
    for (const DesktopScreen& screen : screens)
        if (menuScreen_ && screen.frame == *menuScreen_)
            recorded = screen.number;
    const std::optional<std::size_t> main = screens.empty() ? std::nullopt : std::optional<std::size_t>(0);
    const std::optional<std::size_t> index = menuplacement::panelScreen(screens, main, recorded, button);
    if (!index)
        return;
    // Under a button far down the screen the rule would reach past its bottom.
    const Rect f = realscreen::keepInside(menuplacement::panelFrame(screens[*index], button, menuAnchorX_, desiredHeight_),
                                          screens[*index].visibleFrame);
    panel_->setFrame(toQRect(f));
}

std::vector<DesktopScreen> MenuPanelControl::shellScreens()
{
    // The tray icon, the pointer and the windows all live on the real desktop, whatever
    // displays the platform simulates; each real screen is numbered by its place in the list.
    std::vector<DesktopScreen> screens;
    for (const platform::RealScreen& real : shell_.realScreens()) {
        DesktopScreen screen;
        screen.number = std::int64_t(screens.size());
        screen.frame = real.frame;
        screen.visibleFrame = real.available;
        screens.push_back(screen);
    }
    return screens;
}

std::optional<DesktopScreen> MenuPanelControl::menuBarScreen(Point point)
{
    // A desktop's panels are known only by the area they leave free: the strip above that
    // area is the menu bar, of no thickness of its own.
    const std::vector<DesktopScreen> screens = shellScreens();
    if (std::optional<std::size_t> i = menuplacement::menuBarScreen(screens, 0, point))
        return screens[*i];
    return std::nullopt;
}

void MenuPanelControl::outsidePress(Point point, double timestamp)
{
    if (!isVisible())
        return;
    if (ovra_.options().pinMenu())
        return;
    const QRect frame = panel_->geometry();
    if (frame.x() <= point.x && point.x < frame.x() + frame.width() && frame.y() <= point.y && point.y < frame.y() + frame.height())
        return;
    if (std::abs(timestamp - lastLogoPress_) <= kSamePress)
        return;
    platform::StatusItem* item = status();
    if (std::optional<Rect> button = item ? item->buttonRect() : std::nullopt) {
        const Rect grown{button->x - 1, button->y - 1, button->width + 2, button->height + 2};
        if (grown.minX() <= point.x && point.x <= grown.maxX() && grown.minY() <= point.y && point.y <= grown.maxY())
            return;
    }
    if (menuBarScreen(point))
        return;
    hide();
}

void MenuPanelControl::measured(double height)
{
    if (!(height > kSmallestReport) || std::abs(height - desiredHeight_) <= kReportSlack)
        return;
    desiredHeight_ = height;
    QPointer<MenuPanelControl> self(this);
    async::scheduler().post([self] {
        if (self && self->isVisible())
            self->place();
    });
}

} // namespace vantile
