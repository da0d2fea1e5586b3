/*
 * Talks to Mutter's ScreenCast service over D-Bus. ScreencastSignals routes each stream's
 * PipeWireStreamAdded signal and each session's Closed signal, by object path, to the callback
 * registered for it, and remembers the nodes handed out. ScreencastSession makes the blocking
 * calls, which callers issue in this order: CreateSession, then RecordMonitor or RecordVirtual,
 * then Start. On destruction a session forgets its paths and sends Stop, unless the session has
 * already closed.
 */
#include "platform/gnome/screencast/screencast_session.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEvent>
#include <QVariantMap>

namespace vantile::platform::gnome {
namespace {

constexpr char kScreenCastInterface[] = "org.gnome.Mutter.ScreenCast";
constexpr char kSessionInterface[] = "org.gnome.Mutter.ScreenCast.Session";
constexpr char kStreamInterface[] = "org.gnome.Mutter.ScreenCast.Stream";
// Each blocking call waits at most five seconds for its reply.
constexpr int kCallMs = 5000;

// The compositor's own refusal where it gives one, after Vantile's sentence.
std::string refusal(const char* sentence, const QDBusMessage& reply)
{
    // The result is the sentence, then " GNOME said: " and the service's error text; that part is
    // left off when the reply carries no text.
    std::string text = sentence;
    const QString said = reply.errorMessage();
    if (!said.isEmpty())
        text += " GNOME said: " + said.toStdString();
    return text;
}

QVariantMap cursorProperties(CursorMode cursor)
{
    // The enum's value is sent as an unsigned 32-bit property.
    return {{QStringLiteral("cursor-mode"), QVariant::fromValue(std::uint32_t(cursor))}};
}

} // namespace

ScreencastSignals::ScreencastSignals(QDBusConnection connection) : connection_(std::move(connection)) { }

ScreencastSignals::~ScreencastSignals()
{
    // forget erases the entry, so each loop takes the first entry until its map is empty,
    // disconnecting every remaining signal.
    while (!streams_.empty())
        forget(streams_.begin()->first);
    while (!sessions_.empty())
        forget(sessions_.begin()->first);
}

void ScreencastSignals::watchStream(const QString& path, std::function<void(std::uint32_t)> added)
{
    // A second watch on the same path replaces the earlier callback.
    streams_[path] = std::move(added);
    connection_.connect(QString::fromLatin1(kScreenCastService), path, QString::fromLatin1(kStreamInterface),
                        QStringLiteral("PipeWireStreamAdded"), this, SLOT(streamAdded(QDBusMessage)));
}

void ScreencastSignals::watchSession(const QString& path, std::function<void()> closed)
{
    sessions_[path] = std::move(closed);
    connection_.connect(QString::fromLatin1(kScreenCastService), path, QString::fromLatin1(kSessionInterface),
                        QStringLiteral("Closed"), this, SLOT(sessionClosed(QDBusMessage)));
}

void ScreencastSignals::forget(const QString& path)
{
    // A signal is disconnected only if its map held the path; the node is dropped in any case.
    if (streams_.erase(path))
        connection_.disconnect(QString::fromLatin1(kScreenCastService), path, QString::fromLatin1(kStreamInterface),
                               QStringLiteral("PipeWireStreamAdded"), this, SLOT(streamAdded(QDBusMessage)));
    if (sessions_.erase(path))
        connection_.disconnect(QString::fromLatin1(kScreenCastService), path, QString::fromLatin1(kSessionInterface),
                               QStringLiteral("Closed"), this, SLOT(sessionClosed(QDBusMessage)));
    nodes_.erase(path);
}

std::optional<std::uint32_t> ScreencastSignals::node(const QString& path) const
{
    const auto it = nodes_.find(path);
    return it == nodes_.end() ? std::nullopt : std::optional(it->second);
}

// Delivers the slot calls already posted to this object, which is how the connection's signals
// reach it, without running the rest of the event loop.
void ScreencastSignals::takeArrived() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }

void ScreencastSignals::streamAdded(const QDBusMessage& message)
{
    const QString path = message.path();
    const auto it = streams_.find(path);
    // Signals for paths that are not watched, or that carry no argument, are ignored.
    if (it == streams_.end() || message.arguments().isEmpty())
        return;
    const std::uint32_t node = message.arguments().first().toUInt();
    // The node is stored before the callback runs, so node answers even for a watch that has no
    // callback.
    nodes_[path] = node;
    // The callback may forget the stream.
    const auto added = it->second;
    if (added)
        added(node);
}

void ScreencastSignals::sessionClosed(const QDBusMessage& message)
{
    const auto it = sessions_.find(message.path());
    if (it == sessions_.end())
        return;
    // The callback is copied and the path forgotten before the callback runs. The callback may
    // therefore destroy the session, and a repeated Closed finds nothing.
    const auto closed = it->second;
    forget(message.path());
    if (closed)
        closed();
}

bool screencastOffered(QDBusConnection& connection)
{
    QDBusConnectionInterface* bus = connection.interface();
    // With no bus interface the service counts as not offered; a failed query reads as not
    // registered.
    return bus && bus->isServiceRegistered(QString::fromLatin1(kScreenCastService)).value();
}

std::unique_ptr<ScreencastSession> ScreencastSession::create(QDBusConnection connection, ScreencastSignals& hub,
                                                             std::string* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenCastService), QString::fromLatin1(kScreenCastPath),
                                                       QString::fromLatin1(kScreenCastInterface), QStringLiteral("CreateSession"));
    // CreateSession takes one properties map, and none are set here.
    call << QVariantMap();
    const QDBusMessage reply = connection.call(call, QDBus::Block, kCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = refusal("GNOME did not open a screencast session for Vantile.", reply);
        return nullptr;
    }
    const QString path = reply.arguments().first().value<QDBusObjectPath>().path();
    auto session = std::unique_ptr<ScreencastSession>(new ScreencastSession(std::move(connection), hub, path));
    // Until someone asks to hear of it, a close only marks the session.
    session->onClosed({});
    return session;
}

ScreencastSession::ScreencastSession(QDBusConnection connection, ScreencastSignals& hub, QString path)
    : connection_(std::move(connection)), signals_(hub), path_(std::move(path))
{
}

ScreencastSession::~ScreencastSession()
{
    // The signals of each stream and of the session are dropped first, so no callback reaches a
    // session that is being destroyed.
    for (const QString& stream : streams_)
        signals_.forget(stream);
    signals_.forget(path_);
    // Stop is sent only while the service has not reported the session closed, and the call does
    // not wait for its reply.
    if (!*closed_) {
        QDBusMessage stop = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenCastService), path_,
                                                           QString::fromLatin1(kSessionInterface), QStringLiteral("Stop"));
        connection_.asyncCall(stop);
    }
}

void ScreencastSession::onClosed(std::function<void()> closed)
{
    // The lambda holds its own share of the closed flag, not this, and sets the flag before any
    // callback runs. A later call to onClosed replaces the earlier callback.
    signals_.watchSession(path_, [flag = closed_, closed = std::move(closed)] {
        *flag = true;
        if (closed)
            closed();
    });
}

std::optional<QString> ScreencastSession::record(const QString& method, const QVariantList& arguments, std::string* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenCastService), path_,
                                                       QString::fromLatin1(kSessionInterface), method);
    call.setArguments(arguments);
    const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallMs);
    // An error reply, or a reply without the stream's path, fails the record.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = refusal("GNOME did not stream the display to Vantile.", reply);
        return std::nullopt;
    }
    QString stream = reply.arguments().first().value<QDBusObjectPath>().path();
    // The stream's path is kept so the destructor can forget its watch.
    streams_.push_back(stream);
    return stream;
}

std::optional<QString> ScreencastSession::recordMonitor(const std::string& connector, CursorMode cursor, std::string* error)
{
    return record(QStringLiteral("RecordMonitor"), {QString::fromStdString(connector), cursorProperties(cursor)}, error);
}

std::optional<QString> ScreencastSession::recordVirtual(CursorMode cursor, std::string* error)
{
    return record(QStringLiteral("RecordVirtual"), {cursorProperties(cursor)}, error);
}

bool ScreencastSession::start(std::string* error)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kScreenCastService), path_,
                                                       QString::fromLatin1(kSessionInterface), QStringLiteral("Start"));
    const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallMs);
    // Only the reply's type is checked.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error)
            *error = refusal("GNOME did not start the screencast for Vantile.", reply);
        return false;
    }
    return true;
}

} // namespace vantile::platform::gnome
