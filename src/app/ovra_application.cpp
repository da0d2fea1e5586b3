/*
 * Wires the application together: OvraApplication owns the display state, the menu panel control
 * and the window table, and links them with callbacks that mostly hold it weakly through QPointer.
 * launch() builds the main menu, panel, status item, navigation hooks and option subscriptions in
 * that order, then starts the state and the click monitors and posts the start-up window to the
 * next turn. Clicks feed outsidePress, key bindings feed keyAction, and the state's show hooks
 * open keyed windows through the table. terminate() stops the monitors, the shortcuts and the
 * state, once.
 */
#include "app/ovra_application.h"

#include "app/app_menu_panel.h"
#include "app/key_bindings.h"
#include "app/local_click_monitor.h"
#include "async/scheduler.h"
#include "dialogs/confirm_view.h"
#include "dialogs/info_view.h"
#include "dialogs/mode_browser.h"
#include "dialogs/new_screen_form.h"
#include "dialogs/notice_view.h"
#include "dialogs/override_form.h"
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
#include <QWindow>

#include <memory>

namespace vantile {

using platform::Activation;
using platform::StatusPress;

namespace {

// One press of a brightness shortcut.
constexpr double kBrightnessStep = 0.05;

// Edit commands go to whatever has the keyboard focus, when it knows the command.
void sendToFocus(const char* command)
{
    // The command is looked up as a no-argument method in the focus widget's meta-object, so a
    // widget without, for example, a paste method is passed over.
    if (QWidget* focus = QApplication::focusWidget())
        if (focus->metaObject()->indexOfMethod(QByteArray(command) + "()") >= 0)
            QMetaObject::invokeMethod(focus, command);
}

} // namespace

// menu_ and windows_ are given *ovra_ and its defaults, so ovra_ must be declared before them in
// the class, because initialisation follows declaration order.
OvraApplication::OvraApplication(UserDefaults& defaults, platform::ShellServices& shell, QObject* parent)
    : QObject(parent), shell_(shell), ovra_(std::make_unique<OvraState>(defaults, &shell)),
      menu_(std::make_unique<MenuPanelControl>(*ovra_, shell)),
      windows_(std::make_unique<WindowTable>(shell, ovra_->defaults()))
{
    // The two parts reach each other only through the shell.
    menu_->statusItem = [this] { return status_.get(); };
    menu_->secondaryPress = [this] { openSettings(); };
    windows_->willPresent = [this] { hideMenu(); };
    windows_->panel = [this]() -> const QWidget* { return menu_ ? menu_->panel() : nullptr; };
    // Closing settings returns the application to accessory activation, undoing the Regular that
    // openSettings or the dock option may have set.
    windows_->willClose = [this](QWidget* closing) {
        if (closing == window(windowkey::kSettings))
            shell_.activation().set(Activation::Accessory);
    };
}

OvraApplication::~OvraApplication()
{
    // The monitors go first, because the local one captures this raw pointer and calls into the
    // window table that is dropped below.
    removeMonitors();
    // Windows are dropped without closing: nothing is left to tell.
    windows_.reset();
    // windows_ goes before menu_ because its panel hook reads menu_.
    menu_.reset();
}

// ---- launch ----

void OvraApplication::launch(const QStringList& arguments)
{
    // buildMainMenu must come before buildPanel, which hands settingsItem_ and quitItem_ to the
    // panel and the table; status_ must exist before the noTray test below reads it.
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
    // A screen added later is watched as well, and its arrival counts as a change in itself.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this, watch](QScreen* screen) {
        watch(screen);
        ovra_->screenParametersChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, ovra_.get(), &OvraState::screenParametersChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, ovra_.get(), &OvraState::screenParametersChanged);

    // The streams open their windows through the shell; the picture-in-picture window goes to
    // the screen under the pointer.
    ovra_->setStreamWindows(&streamWindows_, &shell_.pointer());
    // The state starts only after the screen signals and stream windows are in place.
    ovra_->start();
    installMonitors();
    if (auto notice = platform::platformNotice())
        ovra_->setNotice(QString::fromStdString(*notice));

    // The start-up choice is posted to the next scheduler turn, and the QPointer drops it if the
    // application is gone by then.
    QPointer<OvraApplication> self(this);
    const bool settings = arguments.contains(QStringLiteral("--settings"));
    const bool showMenu = arguments.contains(QStringLiteral("--show-menu"));
    // Without a system tray the status item cannot be reached: the settings window opens and
    // says why. The icon appears by itself once a tray starts.
    const bool noTray = status_ && !status_->available();
    async::scheduler().post([self, settings, showMenu, noTray] {
        if (!self)
            return;
        // A missing tray outranks the options, and --settings outranks --show-menu: with both
        // flags given, only settings opens.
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
    // Each action captures its own command string, and the focus is looked up only when the action
    // is triggered, not when the menu is built.
    for (const auto& c : commands) {
        QAction* item = edit->addAction(tr(c.title));
        item->setShortcut(QKeySequence(Qt::CTRL | c.key));
        const char* command = c.command;
        connect(item, &QAction::triggered, this, [command] { sendToFocus(command); });
    }
}

void OvraApplication::buildPanel()
{
    // The application's commands work while the panel has the keyboard, and in every window.
    menu_->build({settingsItem_, quitItem_});
    windows_->setCommands({settingsItem_, quitItem_});
}

void OvraApplication::buildStatusItem()
{
    status_ = shell_.createStatusItem();
    status_->setImage("VantileStatusTemplate", true);
    status_->setImageDescription("Vantile");
    status_->setAccessibilityLabel("Vantile");
    status_->setToolTip("Vantile");
    QPointer<OvraApplication> self(this);
    // The press handler holds the application weakly, so a press that arrives after it is
    // destroyed does nothing.
    status_->setPressHandler([self](const StatusPress& press) {
        if (self)
            self->toggleMenu(press);
    });
    status_->show();
}

void OvraApplication::connectNavigation()
{
    // Every hook stored in the state holds the application through a QPointer, so a call made
    // after the application is destroyed does nothing.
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
        AuxWindow* settings = window(windowkey::kSettings);
        if (settings && settings->isVisible())
            shell_.activation().set(on ? Activation::Regular : Activation::Accessory);
    }));
    // The current value at once, then every change of value.
    subscriptions_.push_back(connect(&options, &OvraOptions::shortcutsChanged, this, &OvraApplication::applyShortcutOption));
    applyShortcutOption(options.shortcuts());
}

void OvraApplication::applyShortcutOption(bool on)
{
    // An unchanged value is ignored, so a repeated signal never registers the bindings twice.
    if (shortcutOption_ == on)
        return;
    shortcutOption_ = on;
    // Bindings are always unregistered first, so turning the option on again starts from none.
    keys().disable();
    if (!on)
        return;
    // A status of 0 means the bindings were registered; kHotKeyUnavailable means this desktop has
    // no global shortcuts, and any other value is taken as a clash with another app.
    const std::int32_t status = keys().enable();
    if (status == 0)
        return;
    // Turning the option off runs this again, which only unregisters; so it waits for the
    // next turn, as does the notice.
    QPointer<OvraApplication> self(this);
    async::scheduler().post([self, status] {
        if (!self)
            return;
        // This emits shortcutsChanged(false), which comes back to applyShortcutOption;
        // shortcutOption_ is still true then, so it becomes false and the bindings are
        // unregistered.
        self->ovra_->options().setShortcuts(false);
        self->showError(status == platform::kHotKeyUnavailable
                            ? tr("This desktop has no global shortcuts for applications: only an X11 session lets "
                                 "Vantile take key combinations for the whole desktop.")
                            : tr("Another app is using one of the global shortcuts. The shortcuts could not be "
                                 "registered."));
    });
}

KeyBindings& OvraApplication::keys()
{
    // Created on first use, so while shortcuts stay off no bindings object exists, which is why
    // terminate checks keys_.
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
    // The toggle binding works even with no focused display; the brightness bindings need a
    // focused display whose sample reports brightness as available.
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
    // Any id other than toggle and brightness-up steps down: from a value of 0.50, up passes 0.55
    // and down passes 0.45.
    const double step = id == KeyBindings::kBrightnessUp ? kBrightnessStep : -kBrightnessStep;
    ovra_->setBrightness(*display, sample->second.value + step, true);
}

void OvraApplication::installMonitors()
{
    QPointer<OvraApplication> self(this);
    // clickMonitor_ keeps the id the shell returned, and 0 stands for none, which removeMonitors
    // relies on.
    clickMonitor_ = shell_.globalClicks().install([self](const platform::ClickEvent& event) {
        // Location and time were read when the click happened; the rest waits for the main turn.
        async::scheduler().post([self, event] {
            if (self)
                self->outsidePress(event.location, event.timestamp);
        });
    });
    // Presses in the application's own windows arrive here; only presses in windows the table
    // holds are passed on as possible outside presses.
    insideClickMonitor_ = std::make_unique<LocalClickMonitor>([this](QWindow* window, const platform::ClickEvent& event) {
        if (windows_->holds(window))
            outsidePress(event.location, event.timestamp);
    });
}

void OvraApplication::removeMonitors()
{
    // The id is reset and the local monitor released, so terminate and the destructor can both
    // call this.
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
    // The flag makes terminate run once; a second call does nothing, so ovra_->stop() runs only
    // once.
    if (terminated_)
        return;
    terminated_ = true;
    removeMonitors();
    if (keys_)
        keys_->disable();
    ovra_->stop();
}

void OvraApplication::settingsAction()
{
    openSettings();
}

void OvraApplication::openSettings()
{
    hideMenu();
    // With the dock option on, the application becomes a regular one while settings is open; the
    // willClose hook sets Accessory again.
    if (ovra_->options().dockForSettings())
        shell_.activation().set(Activation::Regular);
    // The state reloads before the view is built, so settings opens on current data.
    ovra_->reload();
    windows_->present(windowkey::kSettings, new settings::SettingsView(*ovra_, ovra_->options(), shell_));
}

void OvraApplication::showError(const QString& text)
{
    hideMenu();
    // Always a new window with the new text.
    windows_->closeWindow(windowkey::kNotice);
    QPointer<OvraApplication> self(this);
    // Dismissing the notice also clears the state's notice, including one set from the platform at
    // launch.
    windows_->present(windowkey::kNotice, new NoticeView(text, [self] {
        if (!self)
            return;
        self->ovra_->setNotice(std::nullopt);
        self->windows_->closeWindow(windowkey::kNotice);
    }));
}

void OvraApplication::newScreen()
{
    hideMenu();
    // A pending template is taken and cleared, so it is used once; an open form is closed first so
    // that the new form opens with the template.
    std::optional<OvraDisplay> target = ovra_->virtualTemplate();
    ovra_->setVirtualTemplate(std::nullopt);
    if (target)
        windows_->closeWindow(windowkey::kNew);
    QPointer<OvraApplication> self(this);
    auto close = [self] {
        if (self)
            self->windows_->closeWindow(windowkey::kNew);
    };
    windows_->present(windowkey::kNew, new NewScreenForm(*ovra_, close, std::move(target)));
}

void OvraApplication::openModes(const OvraDisplay& display)
{
    // Each display has its own key, so browsers for two displays can be open together and each
    // close callback closes only its own window.
    const QString key = QStringLiteral("modes-") + display.key;
    QPointer<OvraApplication> self(this);
    windows_->present(key, new ModeBrowser(*ovra_, display.key, [self, key] {
        if (self)
            self->windows_->closeWindow(key);
    }));
}

void OvraApplication::openInfo(const OvraDisplay& display)
{
    // Closed by its close button only.
    windows_->present(QStringLiteral("info-") + display.key, new InfoView(*ovra_, display.key, shell_.filePanels()));
}

void OvraApplication::openOverride(const OvraDisplay& display)
{
    // Keyed per display, like the mode browser, so the callback closes only this display's form.
    const QString key = QStringLiteral("override-") + display.key;
    QPointer<OvraApplication> self(this);
    windows_->present(key, new OverrideForm(*ovra_, display, [self, key] {
        if (self)
            self->windows_->closeWindow(key);
    }, shell_.filePanels(), shell_.fileManager()));
}

void OvraApplication::openConfirm()
{
    // The state's presentPreview and closePreview hooks pair this with closeConfirm under one
    // fixed key.
    windows_->present(windowkey::kConfirm, new ConfirmView(*ovra_));
}

void OvraApplication::closeConfirm()
{
    windows_->closeWindow(windowkey::kConfirm);
}

} // namespace vantile
