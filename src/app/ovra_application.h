#pragma once

#include "app/aux_window.h"
#include "app/menu_panel_control.h"
#include "app/window_table.h"
#include "display/model.h"
#include "platform/desktop_screens.h"
#include "platform/shell_services.h"
#include "state/ovra_state.h"
#include "stream/window/stream_window.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenuBar;

namespace vantile {

class AppMenuPanel;
class KeyBindings;
class LocalClickMonitor;

// The application shell: owns the one state, the menu panel's control, the status item and the
// table of auxiliary windows, wires the state's navigation to them and restores the displays at
// the end. Main thread only.
class OvraApplication final : public QObject {
    Q_OBJECT

public:
    OvraApplication(UserDefaults& defaults, platform::ShellServices& shell, QObject* parent = nullptr);
    ~OvraApplication() override;

    // Launching finished: builds the shell in its fixed order and starts the state. The
    // arguments are the process's; "--settings" or "--show-menu" act on the next turn.
    void launch(const QStringList& arguments);
    // The application is reopened (a second launch): the settings window comes forward.
    bool reopen();
    // The application ends: monitors off, shortcuts off, displays restored. Runs once.
    void terminate();
    // Every auxiliary window reports here before it closes.
    void windowWillClose(QWidget* window) { windows_->windowWillClose(window); }

    // The menu panel.
    void toggleMenu(const std::optional<platform::StatusPress>& press) { menu_->toggle(press); }
    void openMenu() { menu_->open(); }
    void hideMenu() { menu_->hide(); }
    void placeMenu() { menu_->place(); }
    std::optional<platform::DesktopScreen> menuBarScreen(platform::Point point) { return menu_->menuBarScreen(point); }
    void outsidePress(platform::Point point, double timestamp) { menu_->outsidePress(point, timestamp); }
    void panelMeasured(double height) { menu_->measured(height); }

    // Openers of the auxiliary windows.
    void settingsAction();
    void openSettings();
    void showError(const QString& text);
    void newScreen();
    void openModes(const OvraDisplay& display);
    void openInfo(const OvraDisplay& display);
    void openOverride(const OvraDisplay& display);
    void openConfirm();
    void closeConfirm();

    static WindowSpec windowSpec(const QString& key) { return WindowTable::windowSpec(key); }

    // The global shortcuts, made on first use.
    KeyBindings& keys();
    // A global shortcut was pressed.
    void keyAction(std::uint32_t id);

    OvraState& ovra() { return *ovra_; }
    AppMenuPanel* panel() const { return menu_->panel(); }
    platform::StatusItem* statusItem() const { return status_.get(); }
    AuxWindow* window(const QString& key) const { return windows_->window(key); }
    QStringList windowKeys() const { return windows_->windowKeys(); }
    QMenuBar* mainMenu() const { return mainMenu_.get(); }
    double lastLogoPress() const { return menu_->lastLogoPress(); }
    // The frame of the real screen whose menu bar (the strip above its free area) was pressed.
    std::optional<platform::Rect> menuScreen() const { return menu_->menuScreen(); }
    std::optional<double> menuAnchorX() const { return menu_->menuAnchorX(); }
    double desiredHeight() const { return menu_->desiredHeight(); }

private:
    void buildMainMenu();
    void buildPanel();
    void buildStatusItem();
    void connectNavigation();
    void subscribeToOptions();
    void installMonitors();
    void removeMonitors();
    void applyShortcutOption(bool on);

    platform::ShellServices& shell_;
    // Before the state, which keeps using them until it is gone.
    StreamWindows streamWindows_;

    // Fields in the order of the delegate's description.
    std::unique_ptr<OvraState> ovra_;
    std::unique_ptr<platform::StatusItem> status_;
    // After the state, before which they go: their windows show it.
    std::unique_ptr<MenuPanelControl> menu_;
    std::unique_ptr<WindowTable> windows_;
    std::uint64_t clickMonitor_ = 0;
    std::unique_ptr<LocalClickMonitor> insideClickMonitor_;
    std::vector<QMetaObject::Connection> subscriptions_;

    std::unique_ptr<QMenuBar> mainMenu_;
    QAction* settingsItem_ = nullptr;
    QAction* quitItem_ = nullptr;
    std::optional<bool> shortcutOption_;
    std::unique_ptr<KeyBindings> keys_;
    bool terminated_ = false;
};

} // namespace vantile
