#include "app/desktop/desktop_shell.h"

#include "app/desktop/desktop_activation.h"
#include "app/desktop/tray_status_item.h"
#include "app/desktop/xinput_click_monitor.h"

namespace vantile {

namespace {

// Desktops without a way to see other applications' clicks: the panel then hides through its
// own controls and the status item only.
class NoClickMonitor final : public platform::GlobalClickMonitor {
public:
    std::uint64_t install(std::function<void(const platform::ClickEvent&)>) override { return 0; }
    void remove(std::uint64_t) override { }
};

} // namespace

DesktopShell::DesktopShell() : activation_(std::make_unique<DesktopActivation>())
{
    if (XInputClickMonitor::available())
        clicks_ = std::make_unique<XInputClickMonitor>();
    else
        clicks_ = std::make_unique<NoClickMonitor>();
}

DesktopShell::~DesktopShell() = default;

std::unique_ptr<platform::StatusItem> DesktopShell::createStatusItem()
{
    return std::make_unique<TrayStatusItem>();
}

platform::ActivationPolicy& DesktopShell::activation()
{
    return *activation_;
}

} // namespace vantile
