/*
 * Declares the Linux desktop's shell services. Activation, pointer, login items, dimming, hot keys
 * and the click monitor are owned through unique pointers and built by the constructor. The file
 * panels and file manager are plain members, the latter on the session bus. Each accessor returns
 * a reference valid as long as the shell.
 */
#pragma once

#include "app/desktop/desktop_files.h"
#include "platform/shell_services.h"

#include <memory>

namespace vantile {

class DesktopActivation;

// The shell services of the Linux desktop the application runs on.
class DesktopShell final : public platform::ShellServices {
public:
    DesktopShell();
    ~DesktopShell() override;

    std::unique_ptr<platform::StatusItem> createStatusItem() override;
    platform::GlobalClickMonitor& globalClicks() override { return *clicks_; }
    platform::ActivationPolicy& activation() override;
    platform::FilePanels& filePanels() override { return panels_; }
    platform::FileManager& fileManager() override { return files_; }
    platform::PointerLocation& pointer() override;
    platform::LoginItems& loginItems() override { return *loginItems_; }
    void openURL(const std::string& url) override;
    platform::DimmingOverlays& dimming() override;
    platform::GlobalHotKeys& hotKeys() override;
    std::vector<platform::RealScreen> realScreens() override;

private:
    std::unique_ptr<platform::GlobalClickMonitor> clicks_;
    std::unique_ptr<DesktopActivation> activation_;
    DesktopFilePanels panels_;
    DesktopFileManager files_;
    std::unique_ptr<platform::PointerLocation> pointer_;
    std::unique_ptr<platform::LoginItems> loginItems_;
    std::unique_ptr<platform::DimmingOverlays> dimming_;
    std::unique_ptr<platform::GlobalHotKeys> hotKeys_;
};

} // namespace vantile
