#pragma once

#include "app/aux_window.h"
#include "display/model.h"
#include "platform/desktop_screens.h"
#include "platform/shell_services.h"
#include "state/ovra_state.h"
#include "stream/window/stream_window.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenuBar;
class QWindow;

namespace vantile {

class AppMenuPanel;
class KeyBindings;
class LocalClickMonitor;

// The application shell: owns the one state, the menu panel, the status item and every
// auxiliary window, wires the state's navigation to them and restores the displays at the end.
// Main thread only.
class OvraApplication final : public QObject {
    Q_OBJECT

public:
    static constexpr double kPanelWidth = 284;
    static constexpr double kInitialHeight = 255;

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
    void windowWillClose(QWidget* window);

    // The menu panel.
    void toggleMenu(const std::optional<platform::StatusPress>& press);
    void openMenu();
    void hideMenu();
    // The panel and the strip above each screen's free area are on the real desktop.
    void placeMenu();
    std::optional<platform::DesktopScreen> menuBarScreen(platform::Point point);
    void outsidePress(platform::Point point, double timestamp);
    // The panel content reports the height it wants.
    void panelMeasured(double height);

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

    static WindowSpec windowSpec(const QString& key);

    // The global shortcuts, made on first use.
    KeyBindings& keys();
    // A global shortcut was pressed.
    void keyAction(std::uint32_t id);

    OvraState& ovra() { return *ovra_; }
    AppMenuPanel* panel() const { return quick_; }
    platform::StatusItem* statusItem() const { return status_.get(); }
    AuxWindow* window(const QString& key) const;
    QStringList windowKeys() const;
    QMenuBar* mainMenu() const { return mainMenu_.get(); }
    double lastLogoPress() const { return lastLogoPress_; }
    // The frame of the real screen whose menu bar (the strip above its free area) was pressed.
    std::optional<platform::Rect> menuScreen() const { return menuScreen_; }
    std::optional<double> menuAnchorX() const { return menuAnchorX_; }
    double desiredHeight() const { return desiredHeight_; }

private:
    void buildMainMenu();
    void buildPanel();
    void buildStatusItem();
    void connectNavigation();
    void subscribeToOptions();
    void installMonitors();
    void removeMonitors();
    void applyShortcutOption(bool on);

    // The one opening procedure: hides the panel, builds the content, brings an open window
    // forward unchanged or makes a new one, then activates the application.
    AuxWindow* present(const QString& key, QWidget* content);
    void closeWindow(const QString& key);
    // Whether a saved frame was used.
    bool restoreFrame(AuxWindow* window);
    void saveFrame(AuxWindow* window);
    void centre(QWidget* window);
    // Moves (and where needed shrinks) a window to lie on that real screen.
    void keepOnRealScreen(QWidget* window, std::optional<std::size_t> screen);
    // The real screen of the active window, else the primary one.
    std::optional<std::size_t> activeRealScreen();
    bool isPanelVisible() const;
    // The real screens as the panel's rules see them, the primary one first.
    std::vector<platform::DesktopScreen> shellScreens();

    platform::ShellServices& shell_;
    // Before the state, which keeps using them until it is gone.
    StreamWindows streamWindows_;

    // Fields in the order of the delegate's description.
    std::unique_ptr<OvraState> ovra_;
    std::unique_ptr<platform::StatusItem> status_;
    AppMenuPanel* quick_ = nullptr;
    std::map<QString, QPointer<AuxWindow>> windows_;
    std::uint64_t clickMonitor_ = 0;
    std::unique_ptr<LocalClickMonitor> insideClickMonitor_;
    double lastLogoPress_ = -std::numeric_limits<double>::infinity();
    std::optional<platform::Rect> menuScreen_;
    std::optional<double> menuAnchorX_;
    std::vector<QMetaObject::Connection> subscriptions_;
    double desiredHeight_ = kInitialHeight;

    std::unique_ptr<QMenuBar> mainMenu_;
    QAction* settingsItem_ = nullptr;
    QAction* quitItem_ = nullptr;
    std::optional<bool> shortcutOption_;
    std::unique_ptr<KeyBindings> keys_;
    bool terminated_ = false;
};

} // namespace vantile
