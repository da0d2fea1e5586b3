#include "app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace vantile {

namespace {
const QByteArray kReopen = "reopen\n";
constexpr int kWaitMs = 2000;
} // namespace

SingleInstance::SingleInstance(QString address, QObject* parent) : QObject(parent), address_(std::move(address)) { }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultAddress()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime + QStringLiteral("/vantile.instance");
    return QDir::tempPath() + QStringLiteral("/vantile-%1.instance").arg(getuid());
}

bool SingleInstance::claim()
{
    if (listen())
        return true;
    if (askRunning())
        return false;
    // Nobody answers: the address is left over from an application that ended abruptly.
    QLocalServer::removeServer(address_);
    return listen() || !askRunning();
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
                if (peer->canReadLine() && peer->readLine() == kReopen)
                    emit reopenRequested();
            });
        }
    });
    return true;
}

bool SingleInstance::askRunning()
{
    QLocalSocket socket;
    socket.connectToServer(address_);
    if (!socket.waitForConnected(kWaitMs))
        return false;
    socket.write(kReopen);
    const bool sent = socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kWaitMs);
    return sent;
}

} // namespace vantile
