/*
 * Reads and changes the compositor's display configuration over D-Bus. `open` connects to the
 * session bus, or to a private connection named per call when an address is given, and checks that
 * the service is registered. `state` sends GetCurrentState and turns the reply into a MutterState
 * through `parseCurrentState`, keeping the answer while held or following. `apply` converts a
 * layout to its wire form, sends ApplyMonitorsConfig, and marks the cached state stale whatever
 * the answer. `follow` ties MonitorsChanged to a zero-delay timer that marks the cache stale.
 */
#include "platform/gnome/display_config_bus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <atomic>

namespace {

// The wire form of a layout: a(iiduba(ssa{sv})).
struct BusMonitor {
    QString connector;
    QString mode;
    QVariantMap properties;
};
struct BusLogical {
    qint32 x = 0;
    qint32 y = 0;
    double scale = 1;
    quint32 transform = 0;
    bool primary = false;
    QList<BusMonitor> monitors;
};

} // namespace

// Declared outside every namespace, as the macro requires, so that QVariant::fromValue and
// qDBusRegisterMetaType accept these types.
Q_DECLARE_METATYPE(BusMonitor)
Q_DECLARE_METATYPE(BusLogical)

namespace {

// The streaming order must match the wire signature (ssa{sv}) field for field, or the service
// rejects the message.
QDBusArgument& operator<<(QDBusArgument& arg, const BusMonitor& m)
{
    arg.beginStructure();
    arg << m.connector << m.mode << m.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, BusMonitor& m)
{
    arg.beginStructure();
    arg >> m.connector >> m.mode >> m.properties;
    arg.endStructure();
    return arg;
}

// Fields stream in the order of (iiduba(ssa{sv})); reordering them changes the signature that
// ApplyMonitorsConfig checks.
QDBusArgument& operator<<(QDBusArgument& arg, const BusLogical& l)
{
    arg.beginStructure();
    arg << l.x << l.y << l.scale << l.transform << l.primary << l.monitors;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, BusLogical& l)
{
    arg.beginStructure();
    arg >> l.x >> l.y >> l.scale >> l.transform >> l.primary >> l.monitors;
    arg.endStructure();
    return arg;
}

} // namespace

namespace vantile::platform::gnome {
namespace {

constexpr int kReadMs = 5000;
// A mode set on real hardware can take a while.
constexpr int kApplyMs = 20000;

// Runs once per process, from whichever thread opens first; the list types are registered too
// because `apply` marshals a QList<BusLogical>.
void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<BusMonitor>();
        qDBusRegisterMetaType<QList<BusMonitor>>();
        qDBusRegisterMetaType<BusLogical>();
        qDBusRegisterMetaType<QList<BusLogical>>();
    });
}

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

// A missing key gives an invalid QVariant, so an absent flag reads as false.
bool flag(const QVariantMap& properties, const char* key)
{
    return properties.value(QString::fromLatin1(key)).toBool();
}

// (ssss): connector, vendor, product, serial.
void readMonitorIdentity(const QDBusArgument& arg, MutterMonitor& m)
{
    QString connector, vendor, product, serial;
    arg.beginStructure();
    arg >> connector >> vendor >> product >> serial;
    arg.endStructure();
    m.connector = connector.toStdString();
    m.vendor = vendor.toStdString();
    m.product = product.toStdString();
    m.serial = serial.toStdString();
}

} // namespace

// The exact signature is checked first, so every begin/end call below matches the reply's real
// structure; any other reply, error replies included, gives none.
std::optional<MutterState> parseCurrentState(const QDBusMessage& reply)
{
    const QList<QVariant> args = reply.arguments();
    if (reply.type() != QDBusMessage::ReplyMessage || args.size() < 4 || reply.signature() != "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}")
        return std::nullopt;
    MutterState state;
    state.serial = args[0].toUInt();

    const QDBusArgument monitors = args[1].value<QDBusArgument>();
    monitors.beginArray();
    while (!monitors.atEnd()) {
        MutterMonitor m;
        monitors.beginStructure();
        readMonitorIdentity(monitors, m);
        monitors.beginArray();
        while (!monitors.atEnd()) {
            MutterMode mode;
            QString id;
            QList<double> scales;
            QVariantMap properties;
            monitors.beginStructure();
            // Each mode is read as id, width, height, rate, preferred scale, supported scales and
            // properties, in the order of (siiddada{sv}).
            monitors >> id >> mode.width >> mode.height >> mode.rate >> mode.preferredScale >> scales >> properties;
            monitors.endStructure();
            mode.id = id.toStdString();
            mode.scales.assign(scales.begin(), scales.end());
            mode.current = flag(properties, "is-current");
            mode.preferred = flag(properties, "is-preferred");
            mode.interlaced = flag(properties, "is-interlaced");
            m.modes.push_back(std::move(mode));
        }
        monitors.endArray();
        QVariantMap properties;
        monitors >> properties;
        monitors.endStructure();
        m.builtIn = flag(properties, "is-builtin");
        m.displayName = properties.value(QStringLiteral("display-name")).toString().toStdString();
        state.monitors.push_back(std::move(m));
    }
    monitors.endArray();

    const QDBusArgument logicals = args[2].value<QDBusArgument>();
    logicals.beginArray();
    while (!logicals.atEnd()) {
        MutterLogical l;
        logicals.beginStructure();
        // A logical monitor lists its members as (ssss) identities; only their connectors are
        // kept.
        logicals >> l.x >> l.y >> l.scale >> l.transform >> l.primary;
        logicals.beginArray();
        while (!logicals.atEnd()) {
            MutterMonitor member;
            readMonitorIdentity(logicals, member);
            l.connectors.push_back(member.connector);
        }
        logicals.endArray();
        // Read and dropped, so the stream reaches the end of the structure before endStructure.
        QVariantMap properties;
        logicals >> properties;
        logicals.endStructure();
        state.logicals.push_back(std::move(l));
    }
    logicals.endArray();

    const QVariantMap properties = qdbus_cast<QVariantMap>(args[3]);
    // Layout mode 1 is logical, 2 physical; the service's default is the logical one.
    state.logicalLayout = properties.value(QStringLiteral("layout-mode"), 1u).toUInt() == 1;
    state.identify();
    return state;
}

namespace {

// Atomic, so opens from two threads never take the same private connection name.
std::atomic<int> connections{0};

} // namespace

std::unique_ptr<DisplayConfigBus> DisplayConfigBus::open(const std::string& address, std::string* error)
{
    registerTypes();
    QString name;
    QDBusConnection connection = QDBusConnection::sessionBus();
    if (!address.empty()) {
        // The first private open is named "vantile-display-config-1", the second "…-2"; the
        // session bus keeps no name.
        name = QStringLiteral("vantile-display-config-%1").arg(++connections);
        connection = QDBusConnection::connectToBus(QString::fromStdString(address), name);
    }
    // Only a named private connection is disconnected on failure; the shared session bus is left
    // open. Returning nullptr converts to an empty unique_ptr.
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        if (!name.isEmpty())
            QDBusConnection::disconnectFromBus(name);
        return nullptr;
    };
    if (!connection.isConnected())
        return fail("Vantile cannot reach the session bus, where GNOME offers its display configuration.");
    QDBusConnectionInterface* bus = connection.interface();
    // If the query itself fails, value() gives false, which counts as the service not running.
    if (!bus || !bus->isServiceRegistered(QString::fromLatin1(kService)).value())
        return fail("GNOME's display configuration service (org.gnome.Mutter.DisplayConfig) is not running.");
    return std::unique_ptr<DisplayConfigBus>(new DisplayConfigBus(connection, address, name));
}

DisplayConfigBus::DisplayConfigBus(QDBusConnection connection, std::string address, QString name)
    : connection_(std::move(connection))
    , address_(std::move(address))
    , name_(std::move(name))
{
}

DisplayConfigBus::~DisplayConfigBus()
{
    // The signal is disconnected here, before `changes_` is destroyed with the members, so a late
    // MonitorsChanged never reaches a deleted timer.
    if (following_)
        connection_.disconnect(kService, kPath, kInterface, QStringLiteral("MonitorsChanged"), changes_.get(),
                               SLOT(start()));
    if (!name_.isEmpty()) {
        // The member's handle on the private connection is replaced before that connection is
        // disconnected by name.
        connection_ = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus(name_);
    }
}

// A held bus answers its first read from then on; a following one answers the cache until it is
// marked stale. Otherwise every call asks the compositor.
std::optional<MutterState> DisplayConfigBus::state()
{
    {
        std::lock_guard guard(mutex_);
        if ((held_ || (following_ && !stale_)) && cached_)
            return cached_;
        // Cleared before the blocking call, with the lock let go during the call, so an
        // `invalidate` that arrives meanwhile still makes the next read ask.
        stale_ = false;
    }
    std::optional<MutterState> state = parseCurrentState(connection_.call(call(QStringLiteral("GetCurrentState")), QDBus::Block, kReadMs));
    std::lock_guard guard(mutex_);
    // Neither held nor following: nothing is cached, and the next read asks again.
    if (held_ || following_)
        cached_ = state;
    return state;
}

void DisplayConfigBus::invalidate()
{
    std::lock_guard guard(mutex_);
    stale_ = true;
}

// Works only on the application's main thread and only once. Several MonitorsChanged in one
// event-loop turn each restart the single-shot timer, which then marks the cache stale once.
void DisplayConfigBus::follow()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (following_ || !app || QThread::currentThread() != app->thread())
        return;
    changes_ = std::make_unique<QTimer>();
    QObject::connect(changes_.get(), &QTimer::timeout, [this] {
        std::lock_guard guard(mutex_);
        stale_ = true;
    });
    changes_->setSingleShot(true);
    changes_->setInterval(0);
    std::lock_guard guard(mutex_);
    // If the connect fails, `following_` stays false, and reads keep asking every time.
    following_ = connection_.connect(kService, kPath, kInterface, QStringLiteral("MonitorsChanged"), changes_.get(),
                                     SLOT(start()));
    stale_ = true;
}

void DisplayConfigBus::hold()
{
    std::lock_guard guard(mutex_);
    held_ = true;
}

// Each monitor goes out with empty properties, and the call's trailing properties map is empty
// too.
DisplayConfigBus::Outcome DisplayConfigBus::apply(std::uint32_t serial, ApplyMethod method,
                                                  const std::vector<LayoutLogical>& layout, std::string* why)
{
    QList<BusLogical> logicals;
    for (const LayoutLogical& l : layout) {
        BusLogical b;
        b.x = l.x;
        b.y = l.y;
        b.scale = l.scale;
        b.transform = l.transform;
        b.primary = l.primary;
        for (const LayoutMonitor& m : l.monitors)
            b.monitors.push_back({QString::fromStdString(m.connector), QString::fromStdString(m.mode), {}});
        logicals.push_back(std::move(b));
    }
    QDBusMessage message = call(QStringLiteral("ApplyMonitorsConfig"));
    // Arguments follow ApplyMonitorsConfig: serial, method, logical monitors, properties.
    message << serial << std::uint32_t(method) << QVariant::fromValue(logicals) << QVariantMap();
    const QDBusMessage reply = connection_.call(message, QDBus::Block, kApplyMs);
    {
        std::lock_guard guard(mutex_);
        stale_ = true;
    }
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Outcome::applied;
    if (why)
        *why = reply.errorMessage().isEmpty() ? reply.errorName().toStdString() : reply.errorMessage().toStdString();
    // A configuration built on an older state is refused: the serial has moved on.
    const std::optional<MutterState> now = state();
    // Another read compares serials: a different serial means the configuration moved on (stale).
    // No answer, or the same serial, means refused.
    return now && now->serial != serial ? Outcome::stale : Outcome::refused;
}

// The connection opened for the check is dropped at once, which disconnects a private one by name.
bool offered(const std::string& address)
{
    return DisplayConfigBus::open(address, nullptr) != nullptr;
}

} // namespace vantile::platform::gnome
