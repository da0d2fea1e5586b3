#pragma once

#include "platform/shell_services.h"

#include <QObject>
#include <QSystemTrayIcon>

namespace vantile {

// The status item as an icon in the desktop's system tray: a left click is the primary press,
// a right click the secondary one, both taken on button down.
class TrayStatusItem final : public QObject, public platform::StatusItem {
    Q_OBJECT

public:
    TrayStatusItem();

    void setImage(const std::string& name, bool isTemplate) override;
    void setImageDescription(const std::string& text) override;
    void setAccessibilityLabel(const std::string& text) override;
    void setToolTip(const std::string& text) override;
    void setPressHandler(std::function<void(const platform::StatusPress&)> handler) override;
    void show() override;
    std::optional<platform::Rect> buttonRect() override;
    void setHighlighted(bool on) override;
    bool available() override;

private:
    QSystemTrayIcon tray_;
    std::function<void(const platform::StatusPress&)> handler_;
    bool highlighted_ = false;
};

} // namespace vantile
