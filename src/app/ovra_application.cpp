#include "app/ovra_application.h"

#include "app/app_menu_panel.h"
#include "app/key_bindings.h"
#include "app/local_click_monitor.h"
#include "app/menu_placement.h"
#include "app/real_screen.h"
#include "async/scheduler.h"
#include "dialogs/confirm_view.h"
#include "dialogs/info_view.h"
#include "dialogs/mode_browser.h"
#include "dialogs/new_screen_form.h"
#include "dialogs/notice_view.h"
#include "dialogs/override_form.h"
#include "menu/quick_panel.h"
#include "platform/display_services.h"
#include "platform/platform_notice.h"
#include "settings/settings_view.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <memory>

namespace vantile {

using platform::Activation;
using platform::DesktopScreen;
using platform::Point;
using platform::PressKind;
using platform::Rect;
using platform::StatusPress;

namespace {

const QString kSettingsKey = QStringLiteral("settings");
const QString kNoticeKey = QStringLiteral("notice");
const QString kNewKey = QStringLiteral("new");
const QString kConfirmKey = QStringLiteral("confirm");
const QString kSettingsAutosave = QStringLiteral("OvralisSettings");

// The press time and the event time come from one clock; an event more than this far from now
// is not the event behind the press.
constexpr double kPressEventReach = 1.0;
// A click at the time of the last status-item press is that press.
constexpr double kSamePress = 0.005;
// Height reports at or below this are not a real layout.
constexpr double kSmallestReport = 35;
constexpr double kReportSlack = 0.5;
// One press of a brightness shortcut.
constexpr double kBrightnessStep = 0.05;

// A saved frame is written once a move or resize has settled this long (and at close).
constexpr std::chrono::milliseconds kFrameSettle{500};

QRect toQRect(const Rect& r)
{
    return QRect(int(std::lround(r.x)), int(std::lround(r.y)), int(std::lround(r.width)), int(std::lround(r.height)));
}

Rect toRect(const QRect& r)
{
    return Rect{double(r.x()), double(r.y()), double(r.width()), double(r.height())};
}

QString frameKey(const QString& autosaveName)
{
    return QStringLiteral("NSWindow Frame ") + autosaveName;
}

// Edit commands go to whatever has the keyboard focus, when it knows the command.
void sendToFocus(const char* command)
{
    if (QWidget* focus = QApplication::focusWidget())
        if (focus->metaObject()->indexOfMethod(QByteArray(command) + "()") >= 0)
            QMetaObject::invokeMethod(focus, command);
}

} // namespace

OvraApplication::OvraApplication(UserDefaults& defaults, platform::ShellServices& shell, QObject* parent)
    : QObject(parent), shell_(shell), ovra_(std::make_unique<OvraState>(defaults, &shell))
{
}

OvraApplication::~OvraApplication()
{
    removeMonitors();
    // Windows are dropped without closing: nothing is left to tell.
    for (auto& [key, window] : windows_)
        delete window.data();
    windows_.clear();
    delete quick_;
}

// ---- launch ----

void OvraApplication::launch(const QStringList& arguments)
{
    buildMainMenu();
    buildPanel();
    buildStatusItem();
    connectNavigation();
    subscribeToOptions();

    // The window system's screen changes reach the state, which heeds them once it runs.
    auto watch = [this](QScreen* screen) {
        connect(screen, &QScreen::geometryChanged, ovra_.get(), &OvraState::screenParametersChanged);
        connect(screen, &QScreen::availableGeometryChanged, ovra_.get(), &OvraState::screenParametersChanged);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        ovra_->screenParametersChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, ovra_.get(), &OvraState::screenParametersChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, ovra_.get(), &OvraState::screenParametersChanged);

    // The streams open their windows through the shell; the picture-in-picture window goes to
    // the screen under the pointer.
    ovra_->streams().setWindowSystem(&streamWindows_, &shell_.pointer());
    ovra_->start();
    installMonitors();
    if (auto notice = platform::platformNotice())
        ovra_->setNotice(QString::fromStdString(*notice));

    QPointer<OvraApplication> self(this);
    const bool settings = arguments.contains(QStringLiteral("--settings"));
    const bool showMenu = arguments.contains(QStringLiteral("--show-menu"));
    // Without a system tray the status item cannot be reached: the settings window opens and
    // says why. The icon appears by itself once a tray starts.
    const bool noTray = status_ && !status_->available();
    async::scheduler().post([self, settings, showMenu, noTray] {
        if (!self)
            return;
        if (noTray) {
            self->openSettings();
            self->showError(tr("The Vantile menu lives in the system tray, and no system tray is running; its icon "
                               "appears as soon as one starts."));
        } else if (settings) {
            self->openSettings();
        } else if (showMenu) {
            self->openMenu();
        }
    });
}

void OvraApplication::buildMainMenu()
{
    mainMenu_ = std::make_unique<QMenuBar>();
    QMenu* application = mainMenu_->addMenu(QString());
    settingsItem_ = application->addAction(tr("Settings…"));
    settingsItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settingsItem_, &QAction::triggered, this, &OvraApplication::settingsAction);
    application->addSeparator();
    quitItem_ = application->addAction(tr("Quit Vantile"));
    quitItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quitting never waits on the windows: the panel and the confirmation refuse to close.
    connect(quitItem_, &QAction::triggered, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);

    QMenu* edit = mainMenu_->addMenu(tr("Edit"));
    const struct {
        const char* title;
        Qt::Key key;
        const char* command;
    } commands[] = {{"Cut", Qt::Key_X, "cut"}, {"Copy", Qt::Key_C, "copy"}, {"Paste", Qt::Key_V, "paste"}, {"Select All", Qt::Key_A, "selectAll"}};
    for (const auto& c : commands) {
        QAction* item = edit->addAction(tr(c.title));
        item->setShortcut(QKeySequence(Qt::CTRL | c.key));
        const char* command = c.command;
        connect(item, &QAction::triggered, this, [command] { sendToFocus(command); });
    }
}

void OvraApplication::buildPanel()
{
    quick_ = new AppMenuPanel(QSize(int(kPanelWidth), int(desiredHeight_)));
    // The content reports its height and closes the panel; both callbacks hold the shell weakly.
    QPointer<OvraApplication> self(this);
    auto* content = new QuickPanel(
        *ovra_, ovra_->options(),
        [self](double height) {
            if (self)
                self->panelMeasured(height);
        },
        [self] {
            if (self)
                self->hideMenu();
        });
    auto* viewport = new MenuViewport(quick_->size(), content);
    auto* fill = new QVBoxLayout(quick_);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(viewport);
    QPointer<MenuViewport> weakViewport(viewport);
    quick_->fitContent = [weakViewport](QSize size) {
        if (!weakViewport)
            return;
        if (weakViewport->size() != size)
            weakViewport->resize(size);
        weakViewport->material()->setGeometry(0, 0, size.width(), size.height());
        weakViewport->host()->setGeometry(0, 0, size.width(), size.height());
    };
    // The application's commands work while the panel has the keyboard.
    quick_->addAction(settingsItem_);
    quick_->addAction(quitItem_);
}

void OvraApplication::buildStatusItem()
{
    status_ = shell_.createStatusItem();
    status_->setImage("VantileStatusTemplate", true);
    status_->setImageDescription("Vantile");
    status_->setAccessibilityLabel("Vantile");
    status_->setToolTip("Vantile");
    QPointer<OvraApplication> self(this);
    status_->setPressHandler([self](const StatusPress& press) {
        if (self)
            self->toggleMenu(press);
    });
    status_->show();
}

void OvraApplication::connectNavigation()
{
    QPointer<OvraApplication> self(this);
    OvraState& s = *ovra_;
    s.showMenu = [self] {
        if (self)
            self->openMenu();
    };
    s.showSettings = [self] {
        if (self)
            self->openSettings();
    };
    s.showNewScreen = [self] {
        if (self)
            self->newScreen();
    };
    s.showModes = [self](const OvraDisplay& display) {
        if (self)
            self->openModes(display);
    };
    s.showInfo = [self](const OvraDisplay& display) {
        if (self)
            self->openInfo(display);
    };
    s.showOverride = [self](const OvraDisplay& display) {
        if (self)
            self->openOverride(display);
    };
    s.presentPreview = [self] {
        if (self)
            self->openConfirm();
    };
    s.closePreview = [self] {
        if (self)
            self->closeConfirm();
    };
    s.showMessage = [self](const QString& text) {
        if (self)
            self->showError(text);
    };
}

void OvraApplication::subscribeToOptions()
{
    OvraOptions& options = ovra_->options();
    // Later changes only, every one of them.
    subscriptions_.push_back(connect(&options, &OvraOptions::dockForSettingsChanged, this, [this](bool on) {
        AuxWindow* settings = window(kSettingsKey);
        if (settings && settings->isVisible())
            shell_.activation().set(on ? Activation::Regular : Activation::Accessory);
    }));
    // The current value at once, then every change of value.
    subscriptions_.push_back(connect(&options, &OvraOptions::shortcutsChanged, this, &OvraApplication::applyShortcutOption));
    applyShortcutOption(options.shortcuts());
}

void OvraApplication::applyShortcutOption(bool on)
{
    if (shortcutOption_ == on)
        return;
    shortcutOption_ = on;
    keys().disable();
    if (!on || keys().enable())
        return;
    // Turning the option off runs this again, which only unregisters; so it waits for the
    // next turn, as does the notice.
    QPointer<OvraApplication> self(this);
    async::scheduler().post([self] {
        if (!self)
            return;
        self->ovra_->options().setShortcuts(false);
        self->showError(tr("Another app is using one of the global shortcuts. The shortcuts could not be registered."));
    });
}

KeyBindings& OvraApplication::keys()
{
    if (!keys_) {
        QPointer<OvraApplication> self(this);
        keys_ = std::make_unique<KeyBindings>(shell_.hotKeys(), [self](std::uint32_t id) {
            if (self)
                self->keyAction(id);
        });
    }
    return *keys_;
}

void OvraApplication::keyAction(std::uint32_t id)
{
    if (id == KeyBindings::kToggleMenu) {
        toggleMenu(std::nullopt);
        return;
    }
    const std::optional<OvraDisplay> display = ovra_->focusDisplay();
    if (!display)
        return;
    const auto sample = ovra_->samples().find(display->id);
    if (sample == ovra_->samples().end() || sample->second.method == brightness::kUnavailable)
        return;
    const double step = id == KeyBindings::kBrightnessUp ? kBrightnessStep : -kBrightnessStep;
    ovra_->setBrightness(*display, sample->second.value + step, true);
}

void OvraApplication::installMonitors()
{
    QPointer<OvraApplication> self(this);
    clickMonitor_ = shell_.globalClicks().install([self](const platform::ClickEvent& event) {
        // Location and time were read when the click happened; the rest waits for the main turn.
        async::scheduler().post([self, event] {
            if (self)
                self->outsidePress(event.location, event.timestamp);
        });
    });
    insideClickMonitor_ = std::make_unique<LocalClickMonitor>([this](QWindow* window, const platform::ClickEvent& event) {
        for (const auto& [key, table] : windows_)
            if (table && table->windowHandle() == window) {
                outsidePress(event.location, event.timestamp);
                return;
            }
    });
}

void OvraApplication::removeMonitors()
{
    if (clickMonitor_ != 0) {
        shell_.globalClicks().remove(clickMonitor_);
        clickMonitor_ = 0;
    }
    insideClickMonitor_.reset();
}

bool OvraApplication::reopen()
{
    openSettings();
    return true;
}

void OvraApplication::terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    removeMonitors();
    if (keys_)
        keys_->disable();
    ovra_->stop();
}

void OvraApplication::windowWillClose(QWidget* closing)
{
    if (closing == window(kSettingsKey))
        shell_.activation().set(Activation::Accessory);
    // A frame still settling is written now.
    if (auto* aux = qobject_cast<AuxWindow*>(closing); aux && !aux->windowSpec().autosaveName.isEmpty())
        saveFrame(aux);
    for (auto it = windows_.begin(); it != windows_.end(); ++it)
        if (it->second == closing) {
            windows_.erase(it);
            break;
        }
}

// ---- menu panel ----

bool OvraApplication::isPanelVisible() const
{
    return quick_ && quick_->isVisible();
}

void OvraApplication::toggleMenu(const std::optional<StatusPress>& press)
{
    if (press) {
        const double now = platform::shellClock();
        lastLogoPress_ = std::abs(press->timestamp - now) <= kPressEventReach ? press->timestamp : now;
        if (press->kind == PressKind::Secondary) {
            openSettings();
            return;
        }
        if (std::optional<DesktopScreen> screen = menuBarScreen(press->pointer)) {
            menuScreen_ = screen->frame;
            menuAnchorX_ = press->pointer.x;
        }
    }
    if (isPanelVisible())
        hideMenu();
    else
        openMenu();
}

void OvraApplication::openMenu()
{
    if (!quick_)
        return;
    ovra_->reload();
    placeMenu();
    quick_->show();
    quick_->raise();
    quick_->activateWindow();
    if (status_)
        status_->setHighlighted(true);
}

void OvraApplication::hideMenu()
{
    if (!quick_)
        return;
    quick_->hide();
    if (status_)
        status_->setHighlighted(false);
}

void OvraApplication::placeMenu()
{
    if (!quick_)
        return;
    const std::vector<DesktopScreen> screens = shellScreens();
    const std::optional<Rect> button = status_ ? status_->buttonRect() : std::nullopt;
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
    quick_->setFrame(toQRect(f));
}

std::vector<DesktopScreen> OvraApplication::shellScreens()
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

std::optional<DesktopScreen> OvraApplication::menuBarScreen(Point point)
{
    // A desktop's panels are known only by the area they leave free: the strip above that
    // area is the menu bar, of no thickness of its own.
    const std::vector<DesktopScreen> screens = shellScreens();
    if (std::optional<std::size_t> i = menuplacement::menuBarScreen(screens, 0, point))
        return screens[*i];
    return std::nullopt;
}

void OvraApplication::outsidePress(Point point, double timestamp)
{
    if (!isPanelVisible())
        return;
    if (ovra_->options().pinMenu())
        return;
    const QRect frame = quick_->geometry();
    if (frame.x() <= point.x && point.x < frame.x() + frame.width() && frame.y() <= point.y && point.y < frame.y() + frame.height())
        return;
    if (std::abs(timestamp - lastLogoPress_) <= kSamePress)
        return;
    if (std::optional<Rect> button = status_ ? status_->buttonRect() : std::nullopt) {
        const Rect grown{button->x - 1, button->y - 1, button->width + 2, button->height + 2};
        if (grown.minX() <= point.x && point.x <= grown.maxX() && grown.minY() <= point.y && point.y <= grown.maxY())
            return;
    }
    if (menuBarScreen(point))
        return;
    hideMenu();
}

void OvraApplication::panelMeasured(double height)
{
    if (!(height > kSmallestReport) || std::abs(height - desiredHeight_) <= kReportSlack)
        return;
    desiredHeight_ = height;
    QPointer<OvraApplication> self(this);
    async::scheduler().post([self] {
        if (self && self->isPanelVisible())
            self->placeMenu();
    });
}

// ---- auxiliary windows ----

WindowSpec OvraApplication::windowSpec(const QString& key)
{
    using S = WindowSpec;
    constexpr int closable = S::Titled | S::Closable;
    constexpr int full = S::Titled | S::Closable | S::Miniaturizable | S::Resizable;
    if (key == kSettingsKey)
        return {QObject::tr("Vantile Settings"), {820, 608}, full, QSize(660, 415), false, kSettingsAutosave};
    if (key == kNoticeKey)
        return {QObject::tr("Vantile"), {410, 154}, closable, std::nullopt, true, {}};
    if (key == kNewKey)
        return {QObject::tr("Virtual Screen"), {458, 326}, closable, std::nullopt, false, {}};
    if (key == kConfirmKey)
        return {QObject::tr("Confirm Display Change"), {375, 115}, S::Titled, std::nullopt, true, {}};
    if (key.startsWith(QStringLiteral("modes-")))
        return {QObject::tr("Display Mode"), {500, 480}, full, QSize(390, 320), false, {}};
    if (key.startsWith(QStringLiteral("info-")))
        return {QObject::tr("Display Information"), {450, 353}, closable, std::nullopt, false, {}};
    if (key.startsWith(QStringLiteral("override-")))
        return {QObject::tr("Display Override"), {490, 462}, full, QSize(390, 320), false, {}};
    return {};
}

AuxWindow* OvraApplication::window(const QString& key) const
{
    auto it = windows_.find(key);
    return it == windows_.end() ? nullptr : it->second.data();
}

QStringList OvraApplication::windowKeys() const
{
    QStringList keys;
    for (const auto& [key, window] : windows_)
        if (window)
            keys << key;
    return keys;
}

AuxWindow* OvraApplication::present(const QString& key, QWidget* content)
{
    hideMenu();
    AuxWindow* w = window(key);
    bool restored = false;
    if (w) {
        // The open window keeps its content and its state.
        delete content;
    } else {
        QPointer<OvraApplication> self(this);
        w = new AuxWindow(windowSpec(key), content, [self](AuxWindow* closing) {
            if (self)
                self->windowWillClose(closing);
            closing->deleteLater();
        });
        w->addAction(settingsItem_);
        w->addAction(quitItem_);
        centre(w);
        if (!w->windowSpec().autosaveName.isEmpty()) {
            // After centring, so that a saved frame wins.
            restored = restoreFrame(w);
            // Written once the frame has settled, not on every step of a drag.
            QPointer<AuxWindow> weak(w);
            auto changes = std::make_shared<std::uint64_t>(0);
            w->onFrameChange = [self, weak, changes] {
                const std::uint64_t mine = ++*changes;
                async::scheduler().postAfter(kFrameSettle, [self, weak, changes, mine] {
                    if (self && weak && *changes == mine)
                        self->saveFrame(weak);
                });
            };
        }
        windows_[key] = w;
    }
    const bool made = !w->isVisible() && !w->isMinimized();
    shell_.activation().activate();
    w->show();
    // Now that its frame is known, a new window is centred again, or a restored one kept on the
    // real screen that shows it.
    if (made && !restored)
        centre(w);
    else if (made)
        keepOnRealScreen(w, realscreen::screenShowing(shell_.realScreens(), toRect(w->frameGeometry())));
    w->raise();
    w->activateWindow();
    return w;
}

void OvraApplication::closeWindow(const QString& key)
{
    if (AuxWindow* w = window(key))
        w->closeWindow();
}

void OvraApplication::keepOnRealScreen(QWidget* w, std::optional<std::size_t> screen)
{
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    if (!screen || *screen >= real.size())
        return;
    // The window's content is kept inside the screen's usable area less the frame around it
    // (known once the window is shown).
    const QRect inner = w->geometry();
    const QRect outer = w->isVisible() ? w->frameGeometry() : inner;
    Rect area = real[*screen].available;
    area.x += inner.left() - outer.left();
    area.y += inner.top() - outer.top();
    area.width -= outer.width() - inner.width();
    area.height -= outer.height() - inner.height();
    const QRect kept = toQRect(realscreen::keepInside(toRect(inner), area));
    if (kept != inner)
        w->setGeometry(kept);
}

std::optional<std::size_t> OvraApplication::activeRealScreen()
{
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    QWidget* active = QApplication::activeWindow();
    if (active && active != quick_ && active->isVisible()) {
        const QRect g = active->frameGeometry();
        if (auto i = realscreen::screenAt(real, Point{g.center().x() + 0.5, g.center().y() + 0.5}))
            return i;
    }
    if (!real.empty())
        return 0;
    return std::nullopt;
}

void OvraApplication::centre(QWidget* w)
{
    // On the real screen of the active window (else the primary one), like a dialog's parent.
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    const std::optional<std::size_t> screen = activeRealScreen();
    QRect area;
    if (screen && *screen < real.size())
        area = toQRect(real[*screen].available);
    else if (QScreen* primary = QGuiApplication::primaryScreen())
        area = primary->availableGeometry();
    // The frame around the window is known once it is shown.
    const QSize outer = w->isVisible() ? w->frameGeometry().size() : w->size();
    if (!area.isEmpty())
        w->move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
    keepOnRealScreen(w, screen);
}

bool OvraApplication::restoreFrame(AuxWindow* w)
{
    const std::optional<QByteArray> saved = ovra_->defaults().dataForKey(frameKey(w->windowSpec().autosaveName));
    if (!saved)
        return false;
    const QList<QByteArray> parts = saved->split(' ');
    if (parts.size() != 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] <= 0 || v[3] <= 0)
        return false;
    // Used only while it still lies on a real screen; otherwise the window stays centred.
    const QRect frame(v[0], v[1], v[2], v[3]);
    const std::vector<platform::RealScreen> real = shell_.realScreens();
    const std::optional<std::size_t> screen = realscreen::screenShowing(real, toRect(frame));
    if (!real.empty() && !screen)
        return false;
    w->setGeometry(frame);
    keepOnRealScreen(w, screen);
    return true;
}

void OvraApplication::saveFrame(AuxWindow* w)
{
    const QRect g = w->geometry();
    ovra_->defaults().setData(QByteArray::number(g.x()) + ' ' + QByteArray::number(g.y()) + ' ' + QByteArray::number(g.width())
                                  + ' ' + QByteArray::number(g.height()),
                              frameKey(w->windowSpec().autosaveName));
}

void OvraApplication::settingsAction()
{
    openSettings();
}

void OvraApplication::openSettings()
{
    hideMenu();
    if (ovra_->options().dockForSettings())
        shell_.activation().set(Activation::Regular);
    ovra_->reload();
    present(kSettingsKey, new settings::SettingsView(*ovra_, ovra_->options(), shell_));
}

void OvraApplication::showError(const QString& text)
{
    hideMenu();
    // Always a new window with the new text.
    closeWindow(kNoticeKey);
    QPointer<OvraApplication> self(this);
    present(kNoticeKey, new NoticeView(text, [self] {
        if (!self)
            return;
        self->ovra_->setNotice(std::nullopt);
        self->closeWindow(kNoticeKey);
    }));
}

void OvraApplication::newScreen()
{
    hideMenu();
    std::optional<OvraDisplay> target = ovra_->virtualTemplate();
    ovra_->setVirtualTemplate(std::nullopt);
    if (target)
        closeWindow(kNewKey);
    QPointer<OvraApplication> self(this);
    auto close = [self] {
        if (self)
            self->closeWindow(kNewKey);
    };
    present(kNewKey, new NewScreenForm(*ovra_, close, std::move(target)));
}

void OvraApplication::openModes(const OvraDisplay& display)
{
    const QString key = QStringLiteral("modes-") + display.key;
    QPointer<OvraApplication> self(this);
    present(key, new ModeBrowser(*ovra_, display.key, [self, key] {
        if (self)
            self->closeWindow(key);
    }));
}

void OvraApplication::openInfo(const OvraDisplay& display)
{
    // Closed by its close button only.
    present(QStringLiteral("info-") + display.key, new InfoView(*ovra_, display.key, shell_.filePanels()));
}

void OvraApplication::openOverride(const OvraDisplay& display)
{
    const QString key = QStringLiteral("override-") + display.key;
    QPointer<OvraApplication> self(this);
    present(key, new OverrideForm(*ovra_, display, [self, key] {
        if (self)
            self->closeWindow(key);
    }, shell_.filePanels(), shell_.fileManager()));
}

void OvraApplication::openConfirm()
{
    present(kConfirmKey, new ConfirmView(*ovra_));
}

void OvraApplication::closeConfirm()
{
    closeWindow(kConfirmKey);
}

} // namespace vantile
