// GNOME's GetCurrentState reply, demarshalled by Qt from the D-Bus wire form and decoded as the
// platform decodes it; then the layouts planned from it and what the guardian would restore.
// The reply goes through a private bus's local loop, which marshals it and reads it back as a
// reply from the bus would be read.
#include "fuzz_check.h"

#include "platform/gnome/display_config_bus.h"
#include "platform/gnome/gnome_held_monitors.h"
#include "platform/gnome/layout_plan.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <csignal>
#include <set>
#include <string>
#include <variant>

#include <sys/prctl.h>
#include <unistd.h>

using namespace vantile::platform;
using namespace vantile::platform::gnome;

namespace {

// The reply's wire form: ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}.
struct WireIdentity {
    QString connector, vendor, product, serial;
};
// Field order follows the (siiddada{sv}) element of the reply's signature. The operator<< below
// writes the fields in this same order, and that order is what gives the registered type its D-Bus
// signature.
struct WireMode {
    QString id;
    qint32 width = 0, height = 0;
    double rate = 0, preferredScale = 1;
    QList<double> scales;
    QVariantMap properties;
};
// One monitor on the wire: its (ssss) identity, its list of modes and its a{sv} properties.
struct WireMonitor {
    WireIdentity identity;
    QList<WireMode> modes;
    QVariantMap properties;
};
// One logical monitor, matching (iiduba(ssss)a{sv}): position, scale, transform, primary flag, the
// identities of its monitors, then properties.
struct WireLogical {
    qint32 x = 0, y = 0;
    double scale = 1;
    quint32 transform = 0;
    bool primary = false;
    QList<WireIdentity> monitors;
    QVariantMap properties;
};

} // namespace

// These macros must sit at global scope, which is why the anonymous namespace is closed around
// them. They let QVariant::fromValue in replyOf hold these types and their lists.
Q_DECLARE_METATYPE(WireIdentity)
Q_DECLARE_METATYPE(WireMode)
Q_DECLARE_METATYPE(WireMonitor)
Q_DECLARE_METATYPE(WireLogical)

namespace {

// Each writer wraps its fields in beginStructure and endStructure, so the struct appears in
// parentheses in the signature.
QDBusArgument& operator<<(QDBusArgument& a, const WireIdentity& i)
{
    a.beginStructure();
    a << i.connector << i.vendor << i.product << i.serial;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireMode& m)
{
    a.beginStructure();
    a << m.id << m.width << m.height << m.rate << m.preferredScale << m.scales << m.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireMonitor& m)
{
    a.beginStructure();
    a << m.identity << m.modes << m.properties;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const WireLogical& l)
{
    a.beginStructure();
    a << l.x << l.y << l.scale << l.transform << l.primary << l.monitors << l.properties;
    a.endStructure();
    return a;
}
// Never read: the fuzz target only writes these.
template <typename T>
const QDBusArgument& operator>>(const QDBusArgument& a, T&)
{
    // Leaves the value as it was. It exists only because qDBusRegisterMetaType needs both a writer
    // and a reader to compile.
    return a;
}

// Answers GetCurrentState with the reply the input describes.
class Compositor final : public QDBusVirtualObject {
public:
    // The four reply arguments, which LLVMFuzzerTestOneInput sets before each call.
    QList<QVariant> reply;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Answers every message that reaches the path with the same arguments, whatever method was
        // named. It reports whether the send went out.
        return connection.send(message.createReply(reply));
    }
    QString introspect(const QString&) const override { return {}; }
};

// Both are created once in LLVMFuzzerInitialize and stay alive until the process ends.
QDBusConnection* bus;
Compositor* compositor;

// Picks the value's type from in.between(0, 3): 0 gives a bool, 1 a uint32, 2 a string of at most
// 12 bytes, and 3 a double.
QVariant propertyValue(vantile::fuzz::Bytes& in)
{
    switch (in.between(0, 3)) {
    case 0: return in.flag();
    case 1: return in.number<quint32>();
    case 2: return QString::fromUtf8(in.text(12));
    default: return in.number<double>();
    }
}

// For each key, a flag decides whether it is present. A nonzero pick (three of four values) then
// gives a bool, and zero gives any type from propertyValue. For example, bytes 01 02 01 mean
// present, pick 2, so the bool true.
QVariantMap properties(vantile::fuzz::Bytes& in, std::initializer_list<const char*> keys)
{
    QVariantMap map;
    for (const char* key : keys)
        if (in.flag())
            map.insert(QString::fromLatin1(key), in.between(0, 3) ? QVariant(in.flag()) : propertyValue(in));
    return map;
}

// Picks 0 to 3 give DP-0 to DP-3, and 4 gives free text of at most 8 bytes. The small fixed set
// makes monitors and logical monitors often name the same connectors.
QString connectorName(vantile::fuzz::Bytes& in)
{
    const auto pick = in.between(0, 4);
    return pick < 4 ? QStringLiteral("DP-%1").arg(pick) : QString::fromUtf8(in.text(8));
}

// Vendor, product and serial stay empty unless the flag is set.
WireIdentity identity(vantile::fuzz::Bytes& in)
{
    WireIdentity i;
    i.connector = connectorName(in);
    if (in.flag()) {
        i.vendor = QString::fromUtf8(in.text(4));
        i.product = QString::fromUtf8(in.text(8));
        i.serial = QString::fromUtf8(in.text(8));
    }
    return i;
}

// Builds up to 4 monitors with up to 4 modes each, then up to 4 logical monitors and the global
// properties. The leading uint32 is read last because the braced list is evaluated left to right.
QList<QVariant> replyOf(vantile::fuzz::Bytes& in)
{
    QList<WireMonitor> monitors;
    for (auto n = in.between(0, 4); n > 0; --n) {
        WireMonitor m;
        m.identity = identity(in);
        for (auto k = in.between(0, 4); k > 0; --k) {
            WireMode mode;
            // Only ids m0 to m5 are used, so one monitor can hold two modes with the same id.
            mode.id = QStringLiteral("m%1").arg(in.between(0, 5));
            // Each number is either kept in a plausible range or taken raw. Raw bytes can give
            // negative sizes, or NaN and infinite rates and scales.
            mode.width = in.flag() ? qint32(in.between(0, 8192)) : in.number<qint32>();
            mode.height = in.flag() ? qint32(in.between(0, 8192)) : in.number<qint32>();
            mode.rate = in.flag() ? 60.0 : in.number<double>();
            mode.preferredScale = in.flag() ? double(in.between(1, 3)) : in.number<double>();
            for (auto s = in.between(0, 3); s > 0; --s)
                mode.scales.push_back(in.flag() ? double(in.between(1, 3)) : in.number<double>());
            mode.properties = properties(in, {"is-current", "is-preferred", "is-interlaced"});
            m.modes.push_back(mode);
        }
        m.properties = properties(in, {"is-builtin", "display-name"});
        monitors.push_back(m);
    }
    QList<WireLogical> logicals;
    for (auto n = in.between(0, 4); n > 0; --n) {
        WireLogical l;
        // Positions run from -4096 to 8192 or cover all of int32. Transforms run from 0 to 7 or
        // cover all of uint32.
        l.x = in.flag() ? qint32(in.between(-4096, 8192)) : in.number<qint32>();
        l.y = in.flag() ? qint32(in.between(-4096, 8192)) : in.number<qint32>();
        l.scale = in.flag() ? double(in.between(1, 3)) : in.number<double>();
        l.transform = in.flag() ? quint32(in.between(0, 7)) : in.number<quint32>();
        l.primary = in.flag();
        for (auto k = in.between(0, 2); k > 0; --k)
            l.monitors.push_back(identity(in));
        logicals.push_back(l);
    }
    QVariantMap global;
    if (in.flag())
        global.insert(QStringLiteral("layout-mode"), in.flag() ? QVariant(quint32(in.between(1, 2))) : propertyValue(in));
    return {in.number<quint32>(), QVariant::fromValue(monitors), QVariant::fromValue(logicals), global};
}

// Whether every monitor has a connector of its own and is named once among the logical monitors:
// a state that breaks this can only make a plan that breaks it too, which the compositor refuses.
bool tidy(const MutterState& state)
{
    // Each list is checked on its own. A connector that a logical monitor names but no monitor has
    // still counts as tidy.
    std::set<std::string> connectors, named;
    for (const MutterMonitor& m : state.monitors)
        if (!connectors.insert(m.connector).second)
            return false;
    for (const MutterLogical& l : state.logicals)
        for (const std::string& c : l.connectors)
            if (!named.insert(c).second)
                return false;
    return true;
}

// A plan names only modes its monitors have, each monitor once, one primary logical monitor, and
// starts at 0, 0.
void checkPlan(const MutterState& state, const LayoutPlan& plan)
{
    FUZZ_CHECK(!plan.layout.empty());
    std::set<std::string> named;
    // left and top start at the first logical monitor and take the smallest x and y. Logical
    // monitors at (0, 100) and (1920, 0) give 0, 0 and pass, even though neither one sits at the
    // corner.
    int primaries = 0, left = plan.layout.front().x, top = plan.layout.front().y;
    for (const LayoutLogical& l : plan.layout) {
        FUZZ_CHECK(!l.monitors.empty());
        // primary is a bool, so it adds 0 or 1.
        primaries += l.primary;
        left = std::min(left, l.x);
        top = std::min(top, l.y);
        for (const LayoutMonitor& m : l.monitors) {
            const MutterMonitor* monitor = state.monitor(m.connector);
            // This check and the next apply only when the state is tidy.
            FUZZ_CHECK(!tidy(state) || (monitor && monitor->mode(m.mode)));
            FUZZ_CHECK(!tidy(state) || named.insert(m.connector).second);
        }
    }
    FUZZ_CHECK(primaries == 1);
    FUZZ_CHECK(left == 0 && top == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // QCoreApplication keeps a reference to argc and uses argv later, so both are static and
    // outlive this function.
    static int argc = 1;
    static char name[] = "fuzz_gnome_state";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // Each type and its list are registered so that the QVariants in the reply can be marshalled.
    qDBusRegisterMetaType<WireIdentity>();
    qDBusRegisterMetaType<QList<WireIdentity>>();
    qDBusRegisterMetaType<WireMode>();
    qDBusRegisterMetaType<QList<WireMode>>();
    qDBusRegisterMetaType<WireMonitor>();
    qDBusRegisterMetaType<QList<WireMonitor>>();
    qDBusRegisterMetaType<WireLogical>();
    qDBusRegisterMetaType<QList<WireLogical>>();
    // A private bus of its own, which ends with this process.
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    // The child turns into dbus-daemon and prints its address on the pipe. PR_SET_PDEATHSIG kills
    // it when this process dies. If exec fails, the child exits with 127, the read sees end of
    // file, and the empty address aborts the run.
    const pid_t daemon = ::fork();
    if (daemon == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(pipe[1], 1);
        ::close(pipe[0]);
        ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr);
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string address;
    char c;
    // Reads a byte at a time up to the first newline, which ends the printed address.
    while (::read(pipe[0], &c, 1) == 1 && c != '\n')
        address += c;
    if (address.empty()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        std::abort();
    }
    // The compositor is registered on this same connection, so a call to its own baseService comes
    // back to it through the daemon.
    bus = new QDBusConnection(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fuzz")));
    compositor = new Compositor;
    if (!bus->isConnected() || !bus->registerVirtualObject(QString::fromLatin1(kPath), compositor)) {
        std::fprintf(stderr, "no connection to the private bus\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantile::fuzz::Bytes in(data, size);
    compositor->reply = replyOf(in);
    const QDBusMessage reply = bus->call(
        QDBusMessage::createMethodCall(bus->baseService(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                       QStringLiteral("GetCurrentState")));
    // An error reply here would mean the built arguments could not be sent or were not answered.
    FUZZ_CHECK(reply.type() == QDBusMessage::ReplyMessage);
    const std::optional<MutterState> decoded = parseCurrentState(reply);
    // Decoding must succeed for any reply that arrived, keep every monitor that was sent, and give
    // each a nonzero id of its own.
    FUZZ_CHECK(decoded.has_value());
    const MutterState& state = *decoded;
    // Entry 1 of the sent reply is the monitor list.
    FUZZ_CHECK(state.monitors.size() == std::size_t(compositor->reply[1].value<QList<WireMonitor>>().size()));
    std::set<DisplayID> ids;
    for (const MutterMonitor& m : state.monitors)
        FUZZ_CHECK(m.id != 0 && ids.insert(m.id).second);

    // What every reader of the state answers, and what the guardian holds of it.
    GnomeHeldMonitors::Table held;
    // Each reader is called for every monitor only so that it runs on odd input. Its result is
    // dropped.
    for (const MutterMonitor& m : state.monitors) {
        (void)state.globalBounds(m.id);
        (void)state.uuid(m);
        (void)state.rotation(m.id);
        (void)state.allModes(m.id);
        (void)state.currentMode(m.id);
        (void)state.mirrorSource(m.id);
        held[m.id] = {GnomeHeldMonitors::lookOf(state, m), std::nullopt};
    }
    // Restoring onto the state that was held changes nothing.
    FUZZ_CHECK(GnomeHeldMonitors::restoring(state, held).empty());

    // Settings as the configurator takes them.
    std::map<DisplayID, MonitorSettings> settings;
    // Up to three settings are made, each for a monitor chosen by index. A monitor chosen twice
    // keeps only its last settings.
    for (auto n = in.between(0, 3); n > 0 && !state.monitors.empty(); --n) {
        const MutterMonitor& m = state.monitors[std::size_t(in.between(0, std::int64_t(state.monitors.size()) - 1))];
        MonitorSettings p;
        if (!m.modes.empty() && in.flag())
            p.mode = std::pair{m.modes[std::size_t(in.between(0, std::int64_t(m.modes.size()) - 1))].id, int(in.between(0, 3))};
        if (in.flag())
            p.origin = std::pair{int(in.between(-kLayoutReach, kLayoutReach)), int(in.between(-kLayoutReach, kLayoutReach))};
        if (in.flag()) {
            const DisplayID source = in.flag() ? state.monitors[std::size_t(in.between(0, std::int64_t(state.monitors.size()) - 1))].id : 0;
            // The mirror is set only when m is online, the source is 0 or online and is not m, and
            // a nonzero source has no mirror source of its own. It is also skipped when m is in a
            // mirror set while having no mirror source itself.
            if (state.online(m.id) && (!source || state.online(source)) && source != m.id
                && !(source && (state.mirrorSource(source) || (state.inMirrorSet(m.id) && !state.mirrorSource(m.id)))))
                p.mirror = source;
        }
        if (in.flag())
            p.enabled = in.flag();
        if (in.flag())
            p.transform = std::uint32_t(in.between(0, 7));
        p.primary = in.flag();
        settings[m.id] = p;
    }
    try {
        // Only a LayoutPlan result is checked; any other alternative passes. A refusal must carry
        // a non-empty message.
        const auto planned = planLayout(state, settings, {});
        if (const LayoutPlan* plan = std::get_if<LayoutPlan>(&planned))
            checkPlan(state, *plan);
        (void)shows(state, settings);
    } catch (const ConfigurationRefused& e) {
        FUZZ_CHECK(e.what()[0] != '\0');
    }
    return 0;
}
