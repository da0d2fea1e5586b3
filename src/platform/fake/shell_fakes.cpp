#include "platform/fake/shell_fakes.h"

#include <stdexcept>

namespace vantile::platform::fake {

void FakeStatusItem::setImage(const std::string& name, bool isTemplate)
{
    image = name;
    imageIsTemplate = isTemplate;
}

void FakeStatusItem::press(PressKind kind, Point pointer, double timestamp)
{
    if (handler_)
        handler_(StatusPress{kind, timestamp, pointer});
}

std::uint64_t FakeClickMonitor::install(std::function<void(const ClickEvent&)> handler)
{
    const std::uint64_t token = next_++;
    handlers_[token] = std::move(handler);
    log.push_back("install");
    return token;
}

void FakeClickMonitor::remove(std::uint64_t token)
{
    handlers_.erase(token);
    log.push_back("remove");
}

void FakeClickMonitor::click(Point location, double timestamp)
{
    // A handler may remove monitors; deliver to a copy.
    auto handlers = handlers_;
    for (auto& [token, handler] : handlers)
        handler(ClickEvent{location, timestamp});
}

void FakeActivationPolicy::set(Activation p)
{
    policy = p;
    changes.push_back(p);
}

void FakeFilePanels::run(QWidget* parent, const PanelRequest& request, PanelAnswer answer)
{
    requests.push_back(request);
    parents.push_back(parent);
    pending_.push_back(std::move(answer));
}

bool FakeFilePanels::answer(const std::optional<std::filesystem::path>& path)
{
    if (pending_.empty())
        return false;
    // The callback may open the next panel.
    PanelAnswer first = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (first)
        first(path);
    return true;
}

void FakeLoginItems::registerItem()
{
    calls.push_back("register");
    if (registerError)
        throw std::runtime_error(*registerError);
    current = afterRegister;
}

void FakeLoginItems::unregisterItem()
{
    calls.push_back("unregister");
    if (unregisterError)
        throw std::runtime_error(*unregisterError);
    current = afterUnregister;
}

LoginItemStatus FakeLoginItems::status()
{
    calls.push_back("status");
    return current;
}

void FakeLoginItems::openApprovalSettings()
{
    calls.push_back("approval");
}

std::unique_ptr<StatusItem> FakeShellServices::createStatusItem()
{
    auto item = std::make_unique<FakeStatusItem>();
    statusItem = item.get();
    return item;
}

} // namespace vantile::platform::fake
