#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vantile::platform::gnome {

inline constexpr char kScreenCastService[] = "org.gnome.Mutter.ScreenCast";
inline constexpr char kScreenCastPath[] = "/org/gnome/Mutter/ScreenCast";

// How a stream shows the pointer: not at all, drawn into the picture, or as metadata.
enum class CursorMode : std::uint32_t { hidden = 0, embedded = 1, metadata = 2 };

// The screencast's signals on one bus connection, delivered on the main thread: a stream's
// PipeWire node once it is there, and the end of a session.
class ScreencastSignals final : public QObject {
    Q_OBJECT
public:
    explicit ScreencastSignals(QDBusConnection connection);
    ~ScreencastSignals() override;

    void watchStream(const QString& path, std::function<void(std::uint32_t node)> added);
    void watchSession(const QString& path, std::function<void()> closed);
    void forget(const QString& path);
    // The node a stream was given; none before it is known.
    std::optional<std::uint32_t> node(const QString& path) const;
    // Takes in the signals that arrived for this object without waiting for the event loop,
    // for a caller that waits for a node on the main thread.
    void takeArrived();

private Q_SLOTS:
    void streamAdded(const QDBusMessage& message);
    void sessionClosed(const QDBusMessage& message);

private:
    QDBusConnection connection_;
    std::map<QString, std::function<void(std::uint32_t)>> streams_;
    std::map<QString, std::function<void()>> sessions_;
    std::map<QString, std::uint32_t> nodes_;
};

// One screencast session of the compositor: streams of monitors or of a virtual monitor.
// The compositor ends it when this process's bus connection goes, however the process ends.
class ScreencastSession {
public:
    // None, with the sentence in `error`, when the compositor does not make one.
    static std::unique_ptr<ScreencastSession> create(QDBusConnection connection, ScreencastSignals& hub,
                                                     std::string* error);
    // Stops the session, unless the compositor closed it already.
    ~ScreencastSession();
    ScreencastSession(const ScreencastSession&) = delete;
    ScreencastSession& operator=(const ScreencastSession&) = delete;

    // The stream's object path; none, with the sentence in `error`, when it is refused.
    std::optional<QString> recordMonitor(const std::string& connector, CursorMode cursor, std::string* error);
    std::optional<QString> recordVirtual(CursorMode cursor, std::string* error);
    // Called once when the compositor closes the session by itself (before Stop).
    void onClosed(std::function<void()> closed);
    // Starts the streams: their nodes follow through the signals.
    bool start(std::string* error);
    const QString& path() const { return path_; }

private:
    ScreencastSession(QDBusConnection connection, ScreencastSignals& hub, QString path);
    std::optional<QString> record(const QString& method, const QVariantList& arguments, std::string* error);

    QDBusConnection connection_;
    ScreencastSignals& signals_;
    const QString path_;
    std::vector<QString> streams_;
    std::shared_ptr<bool> closed_ = std::make_shared<bool>(false);
};

// Whether the compositor on the connection offers the screencast.
bool screencastOffered(QDBusConnection& connection);

} // namespace vantile::platform::gnome
