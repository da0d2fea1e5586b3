/*
 * Each shell fake records what the application asks of it in public fields and string logs, and
 * lets a test drive events back in (clicks, key presses, panel answers, status-item presses) by
 * calling the stored handlers. Handlers sit in maps keyed by counters starting at 1 and are copied
 * before delivery. Overlays share their factory's log by reference and their state by shared
 * pointer.
 */
#include "platform/fake/shell_fakes.h"

#include <sstream>
#include <stdexcept>
#include <string>

namespace vantile::platform::fake {

void FakeStatusItem::setImage(const std::string& name, bool isTemplate)
{
    image = name;
    imageIsTemplate = isTemplate;
}

// Without a handler the press is dropped; StatusPress takes the timestamp before the pointer.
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
    // A handler removed mid-delivery still gets this click; one installed now does not.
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
    // The answer waits until the test calls answer or cancel; nothing runs now.
    pending_.push_back(std::move(answer));
}

bool FakeFilePanels::answer(const std::optional<std::filesystem::path>& path)
{
    if (pending_.empty())
        return false;
    // The callback may open the next panel.
    PanelAnswer first = std::move(pending_.front());
    // Erased before the call, so a panel the callback opens queues behind the rest.
    pending_.erase(pending_.begin());
    if (first)
        first(path);
    return true;
}

void FakeLoginItems::registerItem()
{
    calls.push_back("register");
    // The call is logged before it can throw, and current keeps its old value on failure.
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

std::int32_t FakeHotKeys::installHandler(HotKeyHandler handler, std::uint64_t* handlerRef)
{
    log.push_back("handler");
    // A refused install still logs "handler" and leaves *handlerRef untouched.
    if (handlerStatus != 0)
        return handlerStatus;
    *handlerRef = next_++;
    handlers_[*handlerRef] = std::move(handler);
    return 0;
}

void FakeHotKeys::removeHandler(std::uint64_t handlerRef)
{
    log.push_back("remove");
    handlers_.erase(handlerRef);
}

std::int32_t FakeHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                         std::uint64_t* hotKeyRef)
{
    log.push_back("register " + std::to_string(keyCode));
    // A taken key code refuses every modifier combination; *hotKeyRef is untouched on refusal.
    if (taken.count(keyCode))
        return kHotKeyExists;
    for (const auto& [ref, r] : registered)
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return kHotKeyExists;
    *hotKeyRef = next_++;
    registered[*hotKeyRef] = Registration{keyCode, modifiers, id};
    return 0;
}

void FakeHotKeys::unregisterHotKey(std::uint64_t hotKeyRef)
{
    auto it = registered.find(hotKeyRef);
    // An unknown ref logs "unregister ?" and changes nothing.
    log.push_back("unregister " + (it == registered.end() ? std::string("?") : std::to_string(it->second.keyCode)));
    if (it != registered.end())
        registered.erase(it);
}

std::int32_t FakeHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers)
{
    for (const auto& [ref, r] : registered)
        if (r.keyCode == keyCode && r.modifiers == modifiers)
            return deliver(r.id);
    return kEventNotHandled;
}

std::int32_t FakeHotKeys::deliver(const std::optional<HotKeyID>& pressed)
{
    std::int32_t status = kEventNotHandled;
    auto handlers = handlers_;
    for (auto& [ref, handler] : handlers)
        status = handler(pressed);
    return status;
}

std::unique_ptr<StatusItem> FakeShellServices::createStatusItem()
{
    auto item = std::make_unique<FakeStatusItem>();
    // statusArea is copied once, so later changes reach only newer items.
    item->inStatusArea = statusArea;
    // This raw pointer is usable only while the caller holds the returned item.
    statusItem = item.get();
    return item;
}

namespace {

std::string describe(const Rect& r)
{
    std::ostringstream out;
    // Default stream formatting: a rect at 10,20 sized 300 by 200 reads "10 20 300 200".
    out << r.x << ' ' << r.y << ' ' << r.width << ' ' << r.height;
    return out.str();
}

// Writes its latest values into state shared with the factory's made list, and appends to the
// factory's log by reference, so it must not outlive the factory.
class FakeDimmingOverlay final : public DimmingOverlay {
public:
    FakeDimmingOverlay(std::shared_ptr<FakeOverlayState> state, std::vector<std::string>& log)
        : state_(std::move(state)), log_(log)
    {
    }
    void setFrame(const Rect& frame, bool redisplay) override
    {
        state_->frame = frame;
        log_.push_back("frame " + describe(frame) + (redisplay ? " redisplay" : ""));
    }
    void setOpacity(double opacity) override
    {
        state_->opacity = opacity;
        std::ostringstream out;
        out << "opacity " << opacity;
        log_.push_back(out.str());
    }
    void orderFront() override
    {
        state_->front = true;
        log_.push_back("front");
    }
    void close() override
    {
        // Only close marks the state closed; destroying the overlay does not.
        state_->closed = true;
        log_.push_back("close");
    }

private:
    std::shared_ptr<FakeOverlayState> state_;
    std::vector<std::string>& log_;
};

} // namespace

std::unique_ptr<DimmingOverlay> FakeDimmingOverlays::create(const Rect& frame)
{
    auto state = std::make_shared<FakeOverlayState>();
    state->frame = frame;
    // made keeps the state alive after the overlay is destroyed, so tests can still read it.
    made.push_back(state);
    log.push_back("create " + describe(frame));
    return std::make_unique<FakeDimmingOverlay>(std::move(state), log);
}

std::vector<std::shared_ptr<FakeOverlayState>> FakeDimmingOverlays::open() const
{
    std::vector<std::shared_ptr<FakeOverlayState>> list;
    for (const auto& overlay : made)
        if (!overlay->closed)
            list.push_back(overlay);
    return list;
}

} // namespace vantile::platform::fake
