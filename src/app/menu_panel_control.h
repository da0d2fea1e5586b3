#pragma once

#include "platform/desktop_screens.h"
#include "platform/shell_services.h"

#include <QList>
#include <QObject>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

class QAction;

namespace vantile {

class AppMenuPanel;
class QuickPanel;
class OvraState;

// The menu panel under the status item: toggled by the item's presses, placed on the real
// screen whose menu bar was pressed, hidden by a press outside it, and sized by the height its
// content reports. Main thread only.
class MenuPanelControl final : public QObject {
    Q_OBJECT

public:
    static constexpr double kPanelWidth = 284;
    static constexpr double kInitialHeight = 255;

    MenuPanelControl(OvraState& ovra, platform::ShellServices& shell, QObject* parent = nullptr);
    ~MenuPanelControl() override;

    // A secondary press on the status item.
    std::function<void()> secondaryPress;
    // The status item once there is one, for its button and its highlight.
    std::function<platform::StatusItem*()> statusItem;

    // Makes the panel and its content; the commands work while the panel has the keyboard.
    void build(const QList<QAction*>& commands);

    void toggle(const std::optional<platform::StatusPress>& press);
    void open();
    void hide();
    // The panel and the strip above each screen's free area are on the real desktop.
    void place();
    std::optional<platform::DesktopScreen> menuBarScreen(platform::Point point);
    void outsidePress(platform::Point point, double timestamp);
    // The panel content reports the height it wants.
    void measured(double height);

    AppMenuPanel* panel() const { return panel_; }
    bool isVisible() const;
    double lastLogoPress() const { return lastLogoPress_; }
    // The frame of the real screen whose menu bar (the strip above its free area) was pressed.
    std::optional<platform::Rect> menuScreen() const { return menuScreen_; }
    std::optional<double> menuAnchorX() const { return menuAnchorX_; }
    double desiredHeight() const { return desiredHeight_; }

private:
    platform::StatusItem* status() const { return statusItem ? statusItem() : nullptr; }
    // The real screens as the panel's rules see them, the primary one first.
    std::vector<platform::DesktopScreen> shellScreens();

    OvraState& ovra_;
    platform::ShellServices& shell_;
    AppMenuPanel* panel_ = nullptr;
    QuickPanel* content_ = nullptr;
    double lastLogoPress_ = -std::numeric_limits<double>::infinity();
    std::optional<platform::Rect> menuScreen_;
    std::optional<double> menuAnchorX_;
    double desiredHeight_ = kInitialHeight;
};

} // namespace vantile
