#pragma once

#include "platform/shell_services.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantile::platform::fake {

// A status item that tests press by hand; it records what the application set on it.
class FakeStatusItem final : public StatusItem {
public:
    void setImage(const std::string& name, bool isTemplate) override;
    void setImageDescription(const std::string& text) override { imageDescription = text; }
    void setAccessibilityLabel(const std::string& text) override { accessibilityLabel = text; }
    void setToolTip(const std::string& text) override { toolTip = text; }
    void setPressHandler(std::function<void(const StatusPress&)> handler) override { handler_ = std::move(handler); }
    void show() override { shown = true; }
    std::optional<Rect> buttonRect() override { return rect; }
    void setHighlighted(bool on) override { highlighted = on; }
    bool available() override { return inStatusArea; }

    // Delivers a press as the status area would.
    void press(PressKind kind, Point pointer, double timestamp);

    std::string image;
    bool imageIsTemplate = false;
    std::string imageDescription;
    std::string accessibilityLabel;
    std::string toolTip;
    bool shown = false;
    bool highlighted = false;
    std::optional<Rect> rect;
    bool inStatusArea = true;

private:
    std::function<void(const StatusPress&)> handler_;
};

class FakeClickMonitor final : public GlobalClickMonitor {
public:
    std::uint64_t install(std::function<void(const ClickEvent&)> handler) override;
    void remove(std::uint64_t token) override;

    // Delivers a click in another application to every installed handler.
    void click(Point location, double timestamp);
    std::size_t installed() const { return handlers_.size(); }
    std::vector<std::string> log; // "install" and "remove", in order

private:
    std::map<std::uint64_t, std::function<void(const ClickEvent&)>> handlers_;
    std::uint64_t next_ = 1;
};

// Records every policy change and activation.
class FakeActivationPolicy final : public ActivationPolicy {
public:
    Activation current() const override { return policy; }
    void set(Activation p) override;
    void activate() override { ++activations; }

    Activation policy = Activation::Accessory;
    std::vector<Activation> changes;
    int activations = 0;
};

// Keeps every panel request with its answer callback until the test answers it.
class FakeFilePanels final : public FilePanels {
public:
    void run(QWidget* parent, const PanelRequest& request, PanelAnswer answer) override;

    // Answers the oldest open panel; false when none is open.
    bool answer(const std::optional<std::filesystem::path>& path);
    bool cancel() { return answer(std::nullopt); }
    std::size_t open() const { return pending_.size(); }

    std::vector<PanelRequest> requests; // every request, in order
    std::vector<QWidget*> parents;

private:
    std::vector<PanelAnswer> pending_;
};

class FakeFileManager final : public FileManager {
public:
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
    std::vector<std::filesystem::path> revealed;
};

// A pointer that stays where the test puts it.
class FakePointerLocation final : public PointerLocation {
public:
    Point location() override { return at; }
    Point at;
};

// A login item whose answers a test sets; it records every call ("register", "unregister",
// "status", "approval") in order.
class FakeLoginItems final : public LoginItems {
public:
    void registerItem() override;
    void unregisterItem() override;
    LoginItemStatus status() override;
    void openApprovalSettings() override;

    LoginItemStatus current = LoginItemStatus::NotRegistered;
    // What status() reads after a successful call.
    LoginItemStatus afterRegister = LoginItemStatus::Enabled;
    LoginItemStatus afterUnregister = LoginItemStatus::NotRegistered;
    // A sentence here makes the call fail with it, leaving the status as it was.
    std::optional<std::string> registerError;
    std::optional<std::string> unregisterError;
    std::vector<std::string> calls;
};

// What one fake overlay was told last.
struct FakeOverlayState {
    Rect frame;
    double opacity = 0;
    bool front = false;
    bool closed = false;
};

// Records every overlay made and every call on them, in one log: "create x y w h",
// "frame x y w h" (with " redisplay" when asked), "opacity 0.6", "front", "close".
class FakeDimmingOverlays final : public DimmingOverlays {
public:
    bool translucencyComposited() override { return composited; }
    std::unique_ptr<DimmingOverlay> create(const Rect& frame) override;

    // The overlays made and not closed.
    std::vector<std::shared_ptr<FakeOverlayState>> open() const;

    bool composited = true;
    std::vector<std::shared_ptr<FakeOverlayState>> made;
    std::vector<std::string> log;
};

// Hot keys that tests press by hand. A key code in `taken` is held by another application.
class FakeHotKeys final : public GlobalHotKeys {
public:
    std::int32_t installHandler(HotKeyHandler handler, std::uint64_t* handlerRef) override;
    void removeHandler(std::uint64_t handlerRef) override;
    std::int32_t registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id,
                                std::uint64_t* hotKeyRef) override;
    void unregisterHotKey(std::uint64_t hotKeyRef) override;

    // Delivers a press to every installed handler, as the desktop would, when the combination
    // is registered; answers the last handler's status, or kEventNotHandled.
    std::int32_t press(std::uint32_t keyCode, std::uint32_t modifiers);
    // Delivers a press of any identity, registered or not.
    std::int32_t deliver(const std::optional<HotKeyID>& pressed);

    struct Registration {
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        HotKeyID id;
    };
    std::map<std::uint64_t, Registration> registered;
    std::set<std::uint32_t> taken;
    std::int32_t handlerStatus = 0; // what installing a handler answers
    std::vector<std::string> log;   // "handler", "register <code>", "unregister <code>", "remove"

private:
    std::map<std::uint64_t, HotKeyHandler> handlers_;
    std::uint64_t next_ = 1;
};

class FakeShellServices final : public ShellServices {
public:
    std::unique_ptr<StatusItem> createStatusItem() override;
    GlobalClickMonitor& globalClicks() override { return clicks; }
    ActivationPolicy& activation() override { return policy; }
    FakeFilePanels& filePanels() override { return panels; }
    FakeFileManager& fileManager() override { return files; }
    FakePointerLocation& pointer() override { return pointerLocation; }
    LoginItems& loginItems() override { return login; }
    void openURL(const std::string& url) override { openedURLs.push_back(url); }
    DimmingOverlays& dimming() override { return overlays; }
    GlobalHotKeys& hotKeys() override { return keys; }
    std::vector<RealScreen> realScreens() override { return screens; }

    // The last status item created; owned by whoever created it.
    FakeStatusItem* statusItem = nullptr;
    // Whether status items made from now on find a status area.
    bool statusArea = true;
    // The real desktop; none: windows stay where the placement rules put them.
    std::vector<RealScreen> screens;
    FakeClickMonitor clicks;
    FakeActivationPolicy policy;
    FakeFilePanels panels;
    FakeFileManager files;
    FakePointerLocation pointerLocation;
    FakeLoginItems login;
    std::vector<std::string> openedURLs;
    FakeDimmingOverlays overlays;
    FakeHotKeys keys;
};

} // namespace vantile::platform::fake
