#pragma once

#include "platform/global_hot_keys.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;

namespace vantile {

// Global hot keys on an X11 desktop: each combination is grabbed on the root window through a
// connection of this object's own. Command is the Super key and Option is Alt, as the server's
// modifier mapping assigns them. Elsewhere (Wayland, no X server) nothing can be grabbed and
// every registration fails.
class X11HotKeys final : public QObject, public platform::GlobalHotKeys {
    Q_OBJECT

public:
    X11HotKeys();
    ~X11HotKeys() override;

    std::int32_t installHandler(platform::HotKeyHandler handler, std::uint64_t* handlerRef) override;
    void removeHandler(std::uint64_t handlerRef) override;
    std::int32_t registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, platform::HotKeyID id,
                                std::uint64_t* hotKeyRef) override;
    void unregisterHotKey(std::uint64_t hotKeyRef) override;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;   // the X modifier mask without the lock variants
        std::vector<std::uint16_t> variants; // every mask grabbed for it
        platform::HotKeyID id;
    };

    bool open();
    void closeIfIdle();
    void readEvents();
    std::vector<std::uint16_t> lockVariants(std::uint16_t mask) const;
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint16_t altMask_ = 0;
    std::uint16_t superMask_ = 0;
    std::uint16_t numLockMask_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<std::uint64_t, platform::HotKeyHandler> handlers_;
    std::map<std::uint64_t, Grab> grabs_;
    std::uint64_t next_ = 1;
    // Auto-repeat arrives as a release and a press with one timestamp, or as presses without
    // a release in between; neither repeats the action.
    std::map<std::uint8_t, std::uint32_t> releasedAt_;
    std::map<std::uint8_t, bool> down_;
};

} // namespace vantile
