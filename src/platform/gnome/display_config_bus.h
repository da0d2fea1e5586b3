#pragma once

#include "platform/gnome/mutter_state.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace vantile::platform::gnome {

inline constexpr char kService[] = "org.gnome.Mutter.DisplayConfig";
inline constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";
inline constexpr char kInterface[] = "org.gnome.Mutter.DisplayConfig";

// One logical monitor of a layout to apply: every monitor with the mode it is to show.
struct LayoutMonitor {
    std::string connector;
    std::string mode;
};
struct LayoutLogical {
    int x = 0;
    int y = 0;
    double scale = 1;
    std::uint32_t transform = 0;
    bool primary = false;
    std::vector<LayoutMonitor> monitors;
};

// ApplyMonitorsConfig's methods.
enum class ApplyMethod : std::uint32_t { verify = 0, temporary = 1, persistent = 2 };

// The compositor's display configuration service on one bus connection.
class DisplayConfigBus {
public:
    // `address` names the bus; the session bus when empty. None, with a sentence in `error`,
    // when the bus cannot be reached or nothing on it offers the service.
    static std::unique_ptr<DisplayConfigBus> open(const std::string& address, std::string* error);
    ~DisplayConfigBus();
    DisplayConfigBus(const DisplayConfigBus&) = delete;
    DisplayConfigBus& operator=(const DisplayConfigBus&) = delete;

    // The state now; none when the service does not answer.
    std::optional<MutterState> state();
    // Every later read answers the state read next, without asking again: for a process that
    // takes one look and ends (the listing).
    void hold();
    // Reads answer the state last read until the service reports a change (MonitorsChanged) or
    // this connection applies one: the compositor is asked once per change, not once per
    // question. Only on the main thread of an application, where the report is delivered.
    void follow();
    // The next read asks the compositor: before building a change on the state, since the
    // compositor does not count its serial on other clients' changes.
    void invalidate();

    enum class Outcome { applied, stale, refused };
    // A refusal's reason, in mutter's words, goes to `why` ("Logical monitors overlap").
    Outcome apply(std::uint32_t serial, ApplyMethod method, const std::vector<LayoutLogical>& layout,
                  std::string* why = nullptr);

    QDBusConnection& connection() { return connection_; }
    const std::string& address() const { return address_; }

private:
    DisplayConfigBus(QDBusConnection connection, std::string address, QString name);

    QDBusConnection connection_;
    const std::string address_;
    const QString name_; // of a private connection, to let go of it at the end
    std::mutex mutex_;
    bool held_ = false;
    bool following_ = false;
    bool stale_ = true;
    std::unique_ptr<QTimer> changes_;
    std::optional<MutterState> cached_;
};

// The state a GetCurrentState reply describes; none for any other reply.
std::optional<MutterState> parseCurrentState(const QDBusMessage& reply);

// Whether something on the bus at `address` (the session bus when empty) offers the service.
bool offered(const std::string& address);

} // namespace vantile::platform::gnome
