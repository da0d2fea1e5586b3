// The module that writes backlights through systemd-logind over Qt's D-Bus (see
// platform/linuxhw/logind_writer.h).
#include "platform/linuxhw/logind_writer.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>

#include <atomic>
#include <type_traits>
#include <stdexcept>

namespace vantile::platform::linuxhw {
namespace {

// The login manager answers at once; a hung one must not hold the hardware queue for long.
constexpr int kCallTimeoutMs = 5000;

// Where SetBrightness is sent: the login manager's service, the session object named auto and the
// session interface.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// Thrown both when the connection does not come up and when a call finds the bus gone.
std::runtime_error noBus()
{
    return std::runtime_error("The backlight cannot be set because the system bus does not answer.");
}

// Connects on the first setBrightness under a name of its own and drops the connection when the
// bus is lost, so the next write connects afresh; the destructor disconnects.
class LogindBusWriter final : public LogindWriter {
public:
    explicit LogindBusWriter(std::string address) : address_(std::move(address)) { }
    ~LogindBusWriter() override { disconnect(); }
    void setBrightness(const std::string& device, std::uint32_t value) override;

private:
    void disconnect();

    const std::string address_;
    std::string connection_; // the name of the open connection; empty before the first write
};

void LogindBusWriter::disconnect()
{
    // Nothing to do before the first write; clearing the name makes the next write reconnect.
    if (connection_.empty())
        return;
    QDBusConnection::disconnectFromBus(QString::fromStdString(connection_));
    connection_.clear();
}

void LogindBusWriter::setBrightness(const std::string& device, std::uint32_t value)
{
    if (connection_.empty()) {
        // Named connections are shared by name within the process; each writer has its own.
        static std::atomic<unsigned> next{0};
        // The counter is shared by every writer in the process, giving vantile-backlight-1,
        // vantile-backlight-2 and so on.
        connection_ = "vantile-backlight-" + std::to_string(++next);
        const QString name = QString::fromStdString(connection_);
        // An empty address connects to the standard system bus.
        if (address_.empty())
            QDBusConnection::connectToBus(QDBusConnection::SystemBus, name);
        else
            QDBusConnection::connectToBus(QString::fromStdString(address_), name);
    }
    // The connection is looked up by name whether or not connectToBus succeeded, and isConnected
    // tells which.
    QDBusConnection bus(QString::fromStdString(connection_));
    if (!bus.isConnected()) {
        // The next write tries again: the bus may have come up meanwhile.
        disconnect();
        throw noBus();
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kSessionPath, kSessionInterface,
                                                       QStringLiteral("SetBrightness"));
    // The arguments are the subsystem, the device name and the value as an unsigned 32-bit
    // integer.
    call << QStringLiteral("backlight") << QString::fromStdString(device) << quint32(value);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;

    // Only bus-loss errors drop the connection; the others leave it for the next write and only
    // choose the message.
    const QString error = reply.errorName();
    if (error == QDBusError::errorString(QDBusError::Disconnected)
        || error == QDBusError::errorString(QDBusError::NoServer)) {
        disconnect();
        throw noBus();
    }
    if (error == QDBusError::errorString(QDBusError::ServiceUnknown))
        throw std::runtime_error("The backlight cannot be set because no login manager answers on the system bus.");
    if (error == QLatin1String("org.freedesktop.login1.NoSessionForPID")
        || error == QLatin1String("org.freedesktop.login1.NoSuchSession")
        || error == QDBusError::errorString(QDBusError::UnknownObject))
        throw std::runtime_error("The backlight can be set only from a login session.");
    if (error == QDBusError::errorString(QDBusError::NoReply) || error == QDBusError::errorString(QDBusError::TimedOut))
        throw std::runtime_error("The login manager did not answer the backlight change in time.");
    QString why = reply.errorMessage().trimmed();
    // A reply without message text is reported by its error name.
    if (why.isEmpty())
        why = error;
    throw std::runtime_error("The login manager refused the backlight change (" + why.toStdString() + ").");
}

} // namespace
} // namespace vantile::platform::linuxhw

// The caller owns the returned writer.
extern "C" __attribute__((visibility("default"))) vantile::platform::linuxhw::LogindWriter*
vantile_open_logind_writer(const std::string& address)
{
    // A signature that drifts from LogindWriterOpen fails the build instead of mismatching at the
    // call through the loaded symbol.
    static_assert(std::is_same_v<decltype(&vantile_open_logind_writer), vantile::platform::linuxhw::LogindWriterOpen>);
    return new vantile::platform::linuxhw::LogindBusWriter(address);
}
