#include "app/single_instance.h"

#include "platform/runtime_folder.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace vantile {

namespace {
const QByteArray kReopen = "reopen\n";
const QByteArray kShowMenu = "menu\n";
// What a running Vantile answers, so that any other listener is not taken for one.
const QByteArray kAnswer = "vantile\n";
constexpr int kWaitMs = 2000;

// The process at the other end runs as this user.
bool peerIsThisUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::getuid();
}
} // namespace

SingleInstance::SingleInstance(QString address, QObject* parent) : QObject(parent), address_(std::move(address)) { }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultAddress()
{
    // The folder's safety was checked when the program started.
    return QString::fromStdString(platform::runtimeFolder().path) + QStringLiteral("/instance");
}

bool SingleInstance::claim(Request request)
{
    if (listen())
        return true;
    if (askRunning(request))
        return false;
    // Nobody answers as a running Vantile of this user: the address is left over from an
    // application that ended abruptly, or taken by something else. It is ours again.
    QLocalServer::removeServer(address_);
    return listen() || !askRunning(request);
}

bool SingleInstance::listen()
{
    // No access options: with them the server would replace another's address instead of
    // failing on it. The runtime folder is the user's own.
    auto* server = new QLocalServer(this);
    if (!server->listen(address_)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine())
                    return;
                const QByteArray line = peer->readLine();
                if ((line != kReopen && line != kShowMenu) || !peerIsThisUser(*peer))
                    return;
                peer->write(kAnswer);
                peer->flush();
                if (line == kShowMenu)
                    emit menuRequested();
                else
                    emit reopenRequested();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunning(Request request)
{
    QLocalSocket socket;
    socket.connectToServer(address_);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    // Only a process of this user that answers as Vantile is the running application.
    bool answered = false;
    if (peerIsThisUser(socket)) {
        socket.write(request == Request::showMenu ? kShowMenu : kReopen);
        if (socket.waitForBytesWritten(kWaitMs)) {
            QByteArray reply;
            while (!reply.endsWith('\n') && reply.size() <= kAnswer.size() && socket.waitForReadyRead(kWaitMs))
                reply += socket.readAll();
            answered = reply == kAnswer;
        }
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWaitMs);
    return answered;
}

} // namespace vantile
