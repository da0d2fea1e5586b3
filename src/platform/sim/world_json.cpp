/*
 * Converts a JSON world description into a WorldModel and back. parseWorld has Qt parse the text,
 * then scans the raw text for integer literals beyond 64 bits, then walks the top-level object
 * with one Reader per JSON object. A read function per part (displays, modes, framebuffers and
 * their monitors, transfer tables, writes, virtual displays) converts and range-checks each key
 * and throws WorldFormatError with a dotted path such as displays[0].modes[1].id. serializeWorld
 * walks the model the other way through matching ...Json helpers, leaving out many keys that hold
 * their reading default. Binary data travels as hex inside {"data": ...} and transfer tables as
 * base64 text.
 */
#include "platform/sim/world_json.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QUuid>

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace vantile::platform::sim {
namespace {

// Every parse error goes through here. An empty where gives the bare message, otherwise "where:
// what": fail("displays[2]", "expected an object") throws "displays[2]: expected an object".
// Because it is noreturn, readers can end a path with it where a return would otherwise be needed.
[[noreturn]] void fail(const QString& where, const QString& what)
{
    throw WorldFormatError((where.isEmpty() ? what : where + ": " + what).toStdString());
}

// Reads one JSON object and refuses any key it was not asked for, so a typo in a world
// file never passes silently. done() makes that check; every reader calls it before it hands
// its value on, so a refused object never leaves a half-built value behind (a check thrown
// from the destructor would come after the value was returned, and the value would leak). A
// reader that has not called done() is still checked when it goes.
class Reader {
public:
    // Refuses anything but an object before any key is read. where_ becomes the prefix of every
    // message this reader and its children produce.
    Reader(const QJsonValue& value, QString where)
        : where_(std::move(where))
    {
        if (!value.isObject())
            fail(where_, "expected an object");
        object_ = value.toObject();
    }

    // Skips the check while an exception is unwinding, because throwing a second exception then
    // would terminate the program. A reader that failed part-way therefore reports only its first
    // error, never unknown keys on top of it.
    ~Reader() noexcept(false)
    {
        if (!checked_ && !std::uncaught_exceptions())
            done();
    }

    void done()
    {
        // Set before the loop so the destructor never repeats the check, whether this loop throws
        // or not.
        checked_ = true;
        // A key counts as used once has or get named it, even if the caller then ignored its
        // value; the first unused key met is the one reported.
        for (auto it = object_.begin(); it != object_.end(); ++it)
            if (!used_.contains(it.key()))
                fail(where_, QString("unknown key \"%1\"").arg(it.key()));
    }

    const QString& where() const { return where_; }
    // Builds the path of a child key: on a reader for "displays[0]", at("id") gives
    // "displays[0].id", and on the top-level reader (empty where) it gives just "id".
    QString at(const QString& key) const { return where_.isEmpty() ? key : where_ + "." + key; }

    // Marks the key used even when it is absent, and treats an explicit null like a missing key,
    // so "hz": null falls back to the default just as leaving hz out does.
    bool has(const QString& key)
    {
        used_.insert(key);
        return object_.contains(key) && !object_.value(key).isNull();
    }
    // Marks the key used and returns it as written; for a missing key Qt returns an Undefined
    // value, which readValue turns into the empty Value.
    QJsonValue get(const QString& key)
    {
        used_.insert(key);
        return object_.value(key);
    }

    // Missing or null gives the fallback; anything present must pass toInteger for the type Int,
    // so a present but wrong value is never replaced by the fallback.
    template <typename Int>
    Int integer(const QString& key, Int fallback)
    {
        if (!has(key))
            return fallback;
        return toInteger<Int>(object_.value(key), at(key));
    }
    template <typename Int>
    Int requiredInteger(const QString& key)
    {
        // Null counts as missing here too, so "id": null reports a missing key rather than a type
        // error.
        if (!has(key))
            fail(where_, QString("missing key \"%1\"").arg(key));
        return toInteger<Int>(object_.value(key), at(key));
    }
    // Accepts any JSON number, whole or fractional, with no range check; callers that need limits
    // test the result afterwards.
    double number(const QString& key, double fallback)
    {
        if (!has(key))
            return fallback;
        QJsonValue v = object_.value(key);
        if (!v.isDouble())
            fail(at(key), "expected a number");
        return v.toDouble();
    }
    // Only JSON true or false is accepted; 0, 1 and strings such as "true" are refused.
    bool boolean(const QString& key, bool fallback)
    {
        if (!has(key))
            return fallback;
        QJsonValue v = object_.value(key);
        if (!v.isBool())
            fail(at(key), "expected true or false");
        return v.toBool();
    }
    // Returns nullopt for a missing or null key, so callers can tell absence from an empty string.
    std::optional<std::string> text(const QString& key)
    {
        if (!has(key))
            return std::nullopt;
        QJsonValue v = object_.value(key);
        if (!v.isString())
            fail(at(key), "expected a string");
        return v.toString().toStdString();
    }
    // A missing or null key gives an empty array, so the caller's loop runs zero times.
    QJsonArray array(const QString& key)
    {
        if (!has(key))
            return {};
        QJsonValue v = object_.value(key);
        if (!v.isArray())
            fail(at(key), "expected an array");
        return v.toArray();
    }

    // Exact: a JSON integer that fits 64 bits is taken as it was written; any other number must
    // be a whole number that a double holds exactly (below 2^53), so the edge of a 64-bit range
    // is never reached through rounding.
    template <typename Int>
    static Int toInteger(const QJsonValue& v, const QString& where)
    {
        if (v.isDouble()) {
            // Converting through CBOR keeps an integer literal that Qt holds as a 64-bit integer
            // as that integer, so a literal such as 9007199254740993 is checked as written rather
            // than as its nearest double.
            const QCborValue exact = QCborValue::fromJsonValue(v);
            if (exact.isInteger()) {
                const qint64 n = exact.toInteger();
                // in_range checks against Int's own limits: 300 is refused for std::uint8_t and -1
                // for any unsigned type.
                if (std::in_range<Int>(n))
                    return static_cast<Int>(n);
            } else {
                // Reached for a number Qt keeps only as a double: 3.0 of that kind is accepted as
                // 3, while 2.5 or 1e300 is refused.
                const double d = v.toDouble();
                constexpr double kExact = 9007199254740992.0; // 2^53
                // Comparing d with its truncation refuses fractions, and the bound below 2^53
                // keeps the cast to qint64 exact and defined before in_range tests the result.
                if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < kExact
                    && std::in_range<Int>(static_cast<qint64>(d)))
                    return static_cast<Int>(static_cast<qint64>(d));
            }
        }
        // Strings, booleans, arrays, objects and every out-of-range number end here.
        fail(where, "expected an integer in range");
    }

private:
    // Dotted path of this object, used as the prefix of every message and by at() for child paths.
    QString where_;
    QJsonObject object_;
    // Keys named through has or get; done() compares the object's keys against this set.
    QSet<QString> used_;
    // True once done() has started, so the destructor does not run the check a second time.
    bool checked_ = false;
};

// 64-bit values are written as exact integers; only a value beyond qint64 goes out as a
// number that reading then refuses.
QJsonValue wide(std::int64_t v) { return QJsonValue(qint64(v)); }
// An unsigned value up to the qint64 maximum is written as an exact integer; a larger one, such as
// 2^64-1, goes out as a double.
QJsonValue wide(std::uint64_t v) { return std::in_range<qint64>(v) ? QJsonValue(qint64(v)) : QJsonValue(double(v)); }

// Indexes a path: item("displays", 3) gives "displays[3]".
QString item(const QString& where, qsizetype i) { return QString("%1[%2]").arg(where).arg(i); }

// Maps one JSON value onto the Value variant: null and absent become the empty alternative,
// booleans bool, every number double, strings std::string, and an object only in the {"data": hex}
// shape becomes Bytes. Arrays are never accepted.
Value readValue(const QJsonValue& v, const QString& where)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        // Undefined is what Reader::get returns for a missing key, so an absent optional Value
        // reads the same as an explicit null.
        return std::monostate{};
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        // Every number is kept as a double here; no integer alternative is produced.
        return v.toDouble();
    case QJsonValue::String:
        return v.toString().toStdString();
    case QJsonValue::Object: {
        // Binary data is written as {"data": "<hex>"}.
        Reader r(v, where);
        auto hex = r.text("data");
        if (!hex)
            fail(where, "expected {\"data\": \"<hex>\"}");
        // fromHex skips characters that are not hex digits, so re-encoding and comparing is what
        // catches them: "AB" decodes and re-encodes to "ab", which equals "AB" lowered, while a
        // string holding "g" can never equal its re-encoding, which has only hex digits. Odd
        // lengths are refused by the size test.
        QByteArray raw = QByteArray::fromStdString(*hex);
        QByteArray bytes = QByteArray::fromHex(raw);
        if (raw.size() % 2 != 0 || bytes.toHex() != raw.toLower())
            fail(r.at("data"), "expected hexadecimal digits");
        // Checked before returning so the nested object refuses extra keys next to "data".
        r.done();
        return Bytes(bytes.begin(), bytes.end());
    }
    case QJsonValue::Array:
        break;
    }
    // Only arrays reach this line; every other type returns above.
    fail(where, "expected a string, number, true, false, null or {\"data\": ...}");
}

// Inverse of readValue: bytes go out as lowercase hex inside {"data": ...}, and anything not
// matched here, the empty Value included, becomes null, which reads back as empty.
QJsonValue writeValue(const Value& v)
{
    if (auto b = std::get_if<bool>(&v))
        return *b;
    if (auto d = std::get_if<double>(&v))
        return *d;
    if (auto s = std::get_if<std::string>(&v))
        return QString::fromStdString(*s);
    if (auto data = std::get_if<Bytes>(&v)) {
        QByteArray bytes(reinterpret_cast<const char*>(data->data()), qsizetype(data->size()));
        return QJsonObject{{"data", QString::fromLatin1(bytes.toHex())}};
    }
    return QJsonValue::Null;
}

// Exactly two numbers, with no range limits, so negative coordinates are accepted.
Point readPoint(const QJsonValue& v, const QString& where)
{
    QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
        fail(where, "expected [x, y]");
    return {a[0].toDouble(), a[1].toDouble()};
}

// Like readPoint, but neither component may be negative: [0, 0] passes and [-1, 5] is refused.
Size readSize(const QJsonValue& v, const QString& where)
{
    QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 2 || !a[0].isDouble() || !a[1].isDouble() || a[0].toDouble() < 0
        || a[1].toDouble() < 0)
        fail(where, "expected [width, height], neither negative");
    return {a[0].toDouble(), a[1].toDouble()};
}

// Accepts whatever QUuid::fromString parses, with or without braces, and stores it as uppercase
// text without braces, so two spellings of one UUID compare equal afterwards. A result that isNull
// reports is refused.
std::string canonicalUuid(const std::string& text, const QString& where)
{
    QUuid uuid = QUuid::fromString(QString::fromStdString(text));
    if (uuid.isNull())
        fail(where, "expected a UUID");
    return uuid.toString(QUuid::WithoutBraces).toUpper().toStdString();
}

// id, width and height are required. pixelWidth and pixelHeight default to width and height, which
// is why those two are read first. The "default" key is folded into ioFlags rather than kept as
// its own field, so serializing writes only ioFlags and the flag travels inside it.
SimMode readMode(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimMode m;
    m.id = r.requiredInteger<std::int32_t>("id");
    m.width = r.requiredInteger<int>("width");
    m.height = r.requiredInteger<int>("height");
    m.pixelWidth = r.integer<int>("pixelWidth", m.width);
    m.pixelHeight = r.integer<int>("pixelHeight", m.height);
    m.hz = r.number("hz", 0);
    // When ioFlags is absent, SimMode's own initial value is kept before any default flag is added
    // to it.
    m.ioFlags = r.integer<std::uint32_t>("ioFlags", m.ioFlags);
    if (r.boolean("default", false))
        m.ioFlags |= modeflags::kDefault;
    m.usable = r.boolean("usable", true);
    m.lowResolutionDuplicate = r.boolean("lowResolutionDuplicate", false);
    r.done();
    return m;
}

TableEntry readEntry(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    TableEntry e;
    e.number = r.requiredInteger<std::int32_t>("number");
    // flags keeps TableEntry's initial value when absent; width and height must fit 32 bits
    // unsigned.
    e.flags = r.integer<std::uint32_t>("flags", e.flags);
    e.width = r.requiredInteger<std::uint32_t>("width");
    e.height = r.requiredInteger<std::uint32_t>("height");
    // A scale a float cannot hold would be written back as null and read as 1.
    const double scale = r.number("scale", 1);
    // A float's largest finite value is about 3.4e38, so "scale": 1e39 is refused here instead of
    // becoming infinite when narrowed.
    if (!std::isfinite(scale) || std::fabs(scale) > double(std::numeric_limits<float>::max()))
        fail(r.at("scale"), "expected a number that a float holds");
    e.scale = float(scale);
    e.hz = r.number("hz", 0);
    r.done();
    return e;
}

// ---- framebuffers, I2C buses, emulated monitors and backlights ----

template <typename Enum, std::size_t N>
Enum readName(Reader& r, const QString& key, const std::pair<const char*, Enum> (&names)[N], Enum fallback)
{
    auto text = r.text(key);
    if (!text)
        return fallback;
    for (const auto& [name, value] : names)
        if (*text == name)
            return value;
    QStringList known;
    for (const auto& entry : names)
        known << QString("\"%1\"").arg(entry.first);
    fail(r.at(key), "expected one of " + known.join(", "));
}

// Reverse lookup used when writing; a value missing from the table comes out as an empty string.
template <typename Enum, std::size_t N>
QString nameOf(Enum value, const std::pair<const char*, Enum> (&names)[N])
{
    for (const auto& [name, v] : names)
        if (v == value)
            return name;
    return {};
}

// Names used in world files for each enum. readName and nameOf both scan these tables, so a value
// needs an entry here to be both read and written by name.
constexpr std::pair<const char*, MonitorTransaction> kTransactionNames[] = {
    {"edid", MonitorTransaction::Edid},         {"get", MonitorTransaction::GetRequest},
    {"set", MonitorTransaction::SetRequest},    {"caps", MonitorTransaction::CapsRequest},
    {"getReply", MonitorTransaction::GetReply}, {"capsReply", MonitorTransaction::CapsReply},
};
constexpr std::pair<const char*, FaultEffect> kEffectNames[] = {
    {"nak", FaultEffect::Nak},         {"resultError", FaultEffect::ResultError}, {"short", FaultEffect::Short},
    {"overcount", FaultEffect::Overcount}, {"ignore", FaultEffect::Ignore},     {"null", FaultEffect::Null},
    {"stale", FaultEffect::Stale},     {"checksum", FaultEffect::Checksum},       {"length", FaultEffect::Length},
    {"address", FaultEffect::Address}, {"opcode", FaultEffect::Opcode},           {"code", FaultEffect::Code},
    {"result", FaultEffect::Result},   {"type", FaultEffect::Type},               {"offset", FaultEffect::Offset},
};
constexpr std::pair<const char*, CapabilityEnding> kEndingNames[] = {
    {"empty", CapabilityEnding::Empty},
    {"nul", CapabilityEnding::Nul},
    {"garbage", CapabilityEnding::Garbage},
    {"endless", CapabilityEnding::Endless},
};

// Goes through readValue, so a missing or null key gives no bytes, while a plain string, number or
// boolean is refused because asData finds no bytes in it.
Bytes readData(Reader& r, const QString& key)
{
    Value v = readValue(r.get(key), r.at(key));
    if (isMissing(v))
        return {};
    if (!asData(v))
        fail(r.at(key), "expected {\"data\": \"<hex>\"}");
    return *asData(v);
}

// A number, or "nan" for a reading that is not a number.
std::optional<double> readLevel(Reader& r, const QString& key)
{
    if (!r.has(key))
        return std::nullopt;
    QJsonValue v = r.get(key);
    // Only the exact lowercase string "nan" is taken, because JSON has no literal for NaN; "NaN"
    // or any other text is refused.
    if (v.isString() && v.toString() == "nan")
        return std::numeric_limits<double>::quiet_NaN();
    if (!v.isDouble())
        fail(r.at(key), "expected a number or \"nan\"");
    return v.toDouble();
}

// Mirror of readLevel, so a NaN level survives writing and reading back.
QJsonValue levelJson(double level)
{
    return std::isnan(level) ? QJsonValue("nan") : QJsonValue(level);
}

SimBacklight readBacklight(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimBacklight b;
    // level falls back to 1 when absent, while reads and pending stay unset unless given.
    b.level = readLevel(r, "level").value_or(1);
    b.reads = readLevel(r, "reads");
    b.showsOnRead = r.integer<int>("showsOnRead", 1);
    // 0 is allowed, as the message says for never; any negative count is refused.
    if (b.showsOnRead < 0)
        fail(r.at("showsOnRead"), "expected 0 (never) or more");
    b.pending = readLevel(r, "pending");
    b.pendingReads = r.integer<int>("pendingReads", 0);
    b.levels = r.integer<std::uint32_t>("levels", 0);
    r.done();
    return b;
}

QJsonObject backlightJson(const SimBacklight& b)
{
    // level and showsOnRead are always written; the optional parts follow only when set.
    QJsonObject o{{"level", levelJson(b.level)}, {"showsOnRead", b.showsOnRead}};
    if (b.reads)
        o["reads"] = levelJson(*b.reads);
    if (b.pending) {
        o["pending"] = levelJson(*b.pending);
        // pendingReads is written only together with pending.
        o["pendingReads"] = b.pendingReads;
    }
    // levels goes out only when nonzero, 0 being the value reading falls back to.
    if (b.levels)
        o["levels"] = qint64(b.levels);
    return o;
}

// ---- transfer tables and the HDR switch ----

constexpr std::uint32_t kMaxTransferEntries = 65536;
// Position in this list is the channel number stored in TransferEntry and the order of the
// channels inside encoded tables.
constexpr const char* kChannelNames[] = {"red", "green", "blue"};

// Tables are kept compactly: the three channels one after the other, each entry a
// little-endian 32-bit float, in base64.
QString curvesText(const TransferCurves& c)
{
    QByteArray bytes;
    bytes.reserve(qsizetype(c.red.size() * 12));
    for (const std::vector<float>* channel : {&c.red, &c.green, &c.blue})
        for (float v : *channel) {
            std::uint32_t bits = 0;
            // memcpy copies the float's bit pattern without converting its value, and the shift
            // loop writes the low byte first whatever the host's byte order.
            std::memcpy(&bits, &v, sizeof bits);
            for (int i = 0; i < 4; ++i)
                bytes.append(char(bits >> (8 * i)));
        }
    return QString::fromLatin1(bytes.toBase64());
}

TransferCurves readCurves(const QJsonValue& v, const QString& where)
{
    if (!v.isString())
        fail(where, "expected base64 text");
    QByteArray raw = v.toString().toLatin1();
    // AbortOnBase64DecodingErrors turns any invalid character into a failure instead of skipping
    // it.
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(where, "expected base64 text");
    const QByteArray& bytes = *decoded;
    // Each entry is three channels of 4 bytes, so entries per channel is bytes / 12: 3072 bytes
    // give 256 entries, 3000 bytes give 250, and 3001 bytes fail the remainder test.
    const qsizetype entries = bytes.size() / 12;
    if (bytes.size() % 12 != 0 || entries < 2 || entries > qsizetype(kMaxTransferEntries))
        fail(where, "expected three tables of 2 to 65536 floats each");
    TransferCurves c;
    std::vector<float>* channels[] = {&c.red, &c.green, &c.blue};
    for (int ch = 0; ch < 3; ++ch) {
        channels[ch]->resize(std::size_t(entries));
        for (qsizetype i = 0; i < entries; ++i) {
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b)
                bits |= std::uint32_t(std::uint8_t(bytes[(ch * entries + i) * 4 + b])) << (8 * b);
            std::memcpy(&(*channels[ch])[std::size_t(i)], &bits, sizeof bits);
        }
    }
    return c;
}

SimTransfer readTransfer(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimTransfer t;
    // size keeps SimTransfer's initial value when absent and is then held to 2 to 65536, the same
    // bounds readCurves applies to data.
    t.size = r.integer<std::uint32_t>("size", t.size);
    if (t.size < 2 || t.size > kMaxTransferEntries)
        fail(r.at("size"), "expected 2 to 65536");
    if (r.has("gamma")) {
        QJsonValue g = r.get("gamma");
        if (g.isDouble()) {
            // A single number sets the same exponent for all three channels.
            t.gamma = {g.toDouble(), g.toDouble(), g.toDouble()};
        } else {
            QJsonArray a = g.toArray();
            if (!g.isArray() || a.size() != 3 || !a[0].isDouble() || !a[1].isDouble() || !a[2].isDouble())
                fail(r.at("gamma"), "expected a number or [red, green, blue]");
            t.gamma = {a[0].toDouble(), a[1].toDouble(), a[2].toDouble()};
        }
        // Written as !(e > 0) so that NaN fails as well as zero and negatives.
        for (double e : t.gamma)
            if (!(e > 0) || !std::isfinite(e))
                fail(r.at("gamma"), "expected exponents above 0");
    }
    // data is read before entries because its length replaces size, and entry indexes are checked
    // against size; a table of 512 entries accepts index 511 even if the size key said 256.
    if (r.has("data")) {
        t.data = readCurves(r.get("data"), r.at("data"));
        t.size = std::uint32_t(t.data->red.size());
    }
    QJsonArray entries = r.array("entries");
    for (qsizetype i = 0; i < entries.size(); ++i) {
        Reader e(entries[i], item(r.at("entries"), i));
        TransferEntry entry;
        auto channel = e.text("channel");
        // -1 marks no match, so a missing channel key or a name such as "Red" ends at the fail
        // below.
        entry.channel = -1;
        for (int c = 0; c < 3; ++c)
            if (channel && *channel == kChannelNames[c])
                entry.channel = c;
        if (entry.channel < 0)
            fail(e.at("channel"), "expected \"red\", \"green\" or \"blue\"");
        entry.index = e.requiredInteger<std::uint32_t>("index");
        if (entry.index >= t.size)
            fail(e.at("index"), "expected an index inside the table");
        auto value = readLevel(e, "value");
        // value is required; as with other levels it may be a number or "nan".
        if (!value)
            fail(e.where(), "missing key \"value\"");
        entry.value = *value;
        e.done();
        t.entries.push_back(entry);
    }
    // capacity and readCount stay unset unless present; null counts as absent.
    if (r.has("capacity"))
        t.capacity = r.requiredInteger<std::uint32_t>("capacity");
    if (r.has("readCount"))
        t.readCount = r.requiredInteger<std::uint32_t>("readCount");
    t.quantum = r.number("quantum", 0);
    // Written so NaN fails too; quantum must be finite and 0 or more.
    if (!(t.quantum >= 0) || !std::isfinite(t.quantum))
        fail(r.at("quantum"), "expected 0 or more");
    t.ignoresInstalls = r.boolean("ignoresInstalls", false);
    r.done();
    return t;
}

// With data present the full table is written and size and gamma are left out, since reading
// derives size from data. Otherwise gamma collapses to one number when all three channels match:
// {2.2, 2.2, 2.2} goes out as 2.2, while {2.2, 2.2, 1.8} goes out as an array.
QJsonObject transferJson(const SimTransfer& t)
{
    QJsonObject o;
    if (t.data) {
        o["data"] = curvesText(*t.data);
    } else {
        o["size"] = double(t.size);
        if (t.gamma[0] == t.gamma[1] && t.gamma[1] == t.gamma[2])
            o["gamma"] = t.gamma[0];
        else
            o["gamma"] = QJsonArray{t.gamma[0], t.gamma[1], t.gamma[2]};
    }
    if (!t.entries.empty()) {
        QJsonArray entries;
        for (const TransferEntry& e : t.entries)
            entries.append(QJsonObject{{"channel", kChannelNames[e.channel]},
                                       {"index", double(e.index)},
                                       {"value", levelJson(e.value)}});
        o["entries"] = entries;
    }
    if (t.capacity)
        o["capacity"] = double(*t.capacity);
    if (t.readCount)
        o["readCount"] = double(*t.readCount);
    if (t.quantum != 0)
        o["quantum"] = t.quantum;
    if (t.ignoresInstalls)
        o["ignoresInstalls"] = true;
    return o;
}

SimHDR readHDR(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimHDR h;
    // supported defaults to true and enabled to false; answer stays unset unless given.
    h.supported = r.boolean("supported", true);
    h.enabled = r.boolean("enabled", false);
    if (r.has("answer"))
        h.answer = r.requiredInteger<std::int32_t>("answer");
    h.switchDelayMs = r.integer<std::int64_t>("switchDelayMs", 0);
    if (h.switchDelayMs < 0)
        fail(r.at("switchDelayMs"), "expected 0 or more");
    h.switchNeverShows = r.boolean("switchNeverShows", false);
    r.done();
    return h;
}

// supported, enabled and switchDelayMs are always written; answer and switchNeverShows only when
// set.
QJsonObject hdrJson(const SimHDR& h)
{
    QJsonObject o{{"supported", h.supported}, {"enabled", h.enabled}, {"switchDelayMs", double(h.switchDelayMs)}};
    if (h.answer)
        o["answer"] = *h.answer;
    if (h.switchNeverShows)
        o["switchNeverShows"] = true;
    return o;
}

SimMonitor readMonitor(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimMonitor m;
    // A missing or null edid gives empty bytes.
    m.edid = readData(r, "edid");
    QJsonArray vcp = r.array("vcp");
    for (qsizetype i = 0; i < vcp.size(); ++i) {
        Reader c(vcp[i], item(r.at("vcp"), i));
        SimVcp f;
        // code and type must fit 8 bits and max, current and pending 16 bits, so a code of 256 or
        // a current of 70000 is refused.
        f.code = c.requiredInteger<std::uint8_t>("code");
        f.type = c.integer<std::uint8_t>("type", 0);
        f.maximum = c.requiredInteger<std::uint16_t>("max");
        f.current = c.requiredInteger<std::uint16_t>("current");
        if (c.has("pending")) {
            f.pending = c.requiredInteger<std::uint16_t>("pending");
            // pendingAt is read, and so marked used, only when pending is present; a lone
            // pendingAt therefore stays unused and done() refuses it as an unknown key.
            f.pendingAt = c.integer<std::int64_t>("pendingAt", 0);
        }
        c.done();
        m.vcp.push_back(f);
    }
    m.capabilities = r.text("capabilities").value_or("");
    m.chunkSize = r.integer<int>("chunkSize", m.chunkSize);
    // chunkSize defaults to SimMonitor's own value and must lie between 1 and 32.
    if (m.chunkSize < 1 || m.chunkSize > 32)
        fail(r.at("chunkSize"), "expected 1 to 32");
    m.ending = readName(r, "ending", kEndingNames, m.ending);
    m.replyDelayMs = r.integer<std::int64_t>("replyDelayMs", m.replyDelayMs);
    m.capsReplyDelayMs = r.integer<std::int64_t>("capsReplyDelayMs", m.capsReplyDelayMs);
    m.settleMs = r.integer<std::int64_t>("settleMs", m.settleMs);
    m.staleWhenEarly = r.boolean("staleWhenEarly", false);
    // Presence matters: an empty array sets an empty list, which differs from leaving the key out
    // and having no list at all.
    if (r.has("seenOnInputs")) {
        QJsonArray seen = r.array("seenOnInputs");
        std::vector<std::uint16_t> inputs;
        for (qsizetype i = 0; i < seen.size(); ++i)
            inputs.push_back(Reader::toInteger<std::uint16_t>(seen[i], item(r.at("seenOnInputs"), i)));
        m.seenOnInputs = std::move(inputs);
    }
    QJsonArray faults = r.array("faults");
    for (qsizetype i = 0; i < faults.size(); ++i) {
        Reader f(faults[i], item(r.at("faults"), i));
        MonitorFault fault;
        // Both keys are required here because readName alone would fall back quietly to the
        // default enum values.
        if (!f.has("on") || !f.has("effect"))
            fail(f.where(), "a fault needs \"on\" and \"effect\"");
        fault.on = readName(f, "on", kTransactionNames, fault.on);
        fault.effect = readName(f, "effect", kEffectNames, fault.effect);
        fault.nth = f.integer<int>("nth", 0);
        fault.value = f.integer<int>("value", 0);
        f.done();
        m.faults.push_back(fault);
    }
    r.done();
    return m;
}

QJsonObject monitorJson(const SimMonitor& m)
{
    // The edid is always written, an empty one as {"data": ""}, which readData reads back as no
    // bytes.
    QByteArray edid(reinterpret_cast<const char*>(m.edid.data()), qsizetype(m.edid.size()));
    QJsonArray vcp;
    for (const SimVcp& f : m.vcp) {
        QJsonObject o{{"code", f.code}, {"type", f.type}, {"max", f.maximum}, {"current", f.current}};
        if (f.pending) {
            o["pending"] = *f.pending;
            // pendingAt is written only with pending, matching the reader, which accepts it only
            // then.
            o["pendingAt"] = wide(f.pendingAt);
        }
        vcp.append(o);
    }
    QJsonArray faults;
    for (const MonitorFault& f : m.faults)
        faults.append(QJsonObject{{"on", nameOf(f.on, kTransactionNames)},
                                  {"effect", nameOf(f.effect, kEffectNames)},
                                  {"nth", f.nth},
                                  {"value", f.value}});
    QJsonObject o{{"edid", QJsonObject{{"data", QString::fromLatin1(edid.toHex())}}},
                       {"vcp", vcp},
                       {"capabilities", QString::fromStdString(m.capabilities)},
                       {"chunkSize", m.chunkSize},
                       {"ending", nameOf(m.ending, kEndingNames)},
                       {"replyDelayMs", wide(m.replyDelayMs)},
                       {"capsReplyDelayMs", wide(m.capsReplyDelayMs)},
                       {"settleMs", wide(m.settleMs)},
                       {"staleWhenEarly", m.staleWhenEarly},
                       {"faults", faults}};
    // seenOnInputs is written only when set, so an empty but present list stays distinct from
    // none.
    if (m.seenOnInputs) {
        QJsonArray seen;
        for (std::uint16_t input : *m.seenOnInputs)
            seen.append(input);
        o["seenOnInputs"] = seen;
    }
    return o;
}

SimFramebuffer readFramebuffer(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimFramebuffer fb;
    // display defaults to 0. edid and transactionTypes are kept as raw Values, so any scalar or
    // hex data is accepted for them.
    fb.display = r.integer<DisplayID>("display", 0);
    fb.edid = readValue(r.get("edid"), r.at("edid"));
    QJsonArray buses = r.array("buses");
    for (qsizetype i = 0; i < buses.size(); ++i) {
        Reader b(buses[i], item(r.at("buses"), i));
        SimBus bus;
        bus.transactionTypes = readValue(b.get("transactionTypes"), b.at("transactionTypes"));
        // A bus without a monitor key, or with a null one, has no monitor.
        if (b.has("monitor"))
            bus.monitor = readMonitor(b.get("monitor"), b.at("monitor"));
        b.done();
        fb.buses.push_back(std::move(bus));
    }
    r.done();
    return fb;
}

QJsonObject framebufferJson(const SimFramebuffer& fb)
{
    QJsonObject o{{"display", double(fb.display)}};
    // edid and transactionTypes are written only when not empty; buses is always written, even as
    // an empty array.
    if (!isMissing(fb.edid))
        o["edid"] = writeValue(fb.edid);
    QJsonArray buses;
    for (const SimBus& bus : fb.buses) {
        QJsonObject b;
        if (!isMissing(bus.transactionTypes))
            b["transactionTypes"] = writeValue(bus.transactionTypes);
        if (bus.monitor)
            b["monitor"] = monitorJson(*bus.monitor);
        buses.append(b);
    }
    o["buses"] = buses;
    return o;
}

SimDisplay readDisplay(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimDisplay d;
    d.id = r.requiredInteger<DisplayID>("id");
    // A present uuid is stored in canonical uppercase form.
    if (auto uuid = r.text("uuid"))
        d.uuid = canonicalUuid(*uuid, r.at("uuid"));
    d.vendor = r.integer<std::uint32_t>("vendor", 0);
    d.model = r.integer<std::uint32_t>("model", 0);
    d.serial = r.integer<std::uint32_t>("serial", 0);
    d.builtIn = r.boolean("builtIn", false);
    // online, active and enabled default to true, as do canRotate and shareable below; builtIn
    // defaults to false.
    d.online = r.boolean("online", true);
    d.active = r.boolean("active", true);
    d.enabled = r.boolean("enabled", true);
    if (r.has("origin"))
        d.origin = readPoint(r.get("origin"), r.at("origin"));
    d.rotation = r.number("rotation", 0);
    if (r.has("physicalSize"))
        d.physicalSize = readSize(r.get("physicalSize"), r.at("physicalSize"));
    d.mirrorSource = r.integer<DisplayID>("mirrorSource", 0);
    d.screenName = r.text("screenName");
    d.profileName = readValue(r.get("profileName"), r.at("profileName"));
    QJsonArray modes = r.array("modes");
    for (qsizetype i = 0; i < modes.size(); ++i)
        d.modes.push_back(readMode(modes[i], item(r.at("modes"), i)));
    if (r.has("currentMode"))
        d.currentMode = r.requiredInteger<std::int32_t>("currentMode");
    if (r.has("nativeMode"))
        d.nativeMode = r.requiredInteger<std::int32_t>("nativeMode");
    // The mode table gets its own Reader, so an unknown key inside it is reported with a path
    // under modeTable.
    if (r.has("modeTable")) {
        Reader t(r.get("modeTable"), r.at("modeTable"));
        ModeTable table;
        QJsonArray entries = t.array("entries");
        for (qsizetype i = 0; i < entries.size(); ++i)
            table.entries.push_back(readEntry(entries[i], item(t.at("entries"), i)));
        if (t.has("current"))
            table.current = t.requiredInteger<std::int32_t>("current");
        t.done();
        d.table = std::move(table);
    }
    if (r.has("intermediate")) {
        Reader t(r.get("intermediate"), r.at("intermediate"));
        IntermediateMode im;
        if (t.has("mode"))
            im.mode = t.requiredInteger<std::int32_t>("mode");
        if (t.has("nativeMode"))
            im.nativeMode = t.requiredInteger<std::int32_t>("nativeMode");
        im.afterMs = t.integer<std::int64_t>("afterMs", 0);
        // Exactly one target must be named: both mode and nativeMode, or neither, is refused.
        if (im.mode.has_value() == im.nativeMode.has_value())
            fail(t.where(), "expected exactly one of \"mode\" and \"nativeMode\"");
        t.done();
        d.intermediate = im;
    }
    if (r.has("backlight"))
        d.backlight = readBacklight(r.get("backlight"), r.at("backlight"));
    d.canRotate = r.boolean("canRotate", true);
    d.shareable = r.boolean("shareable", true);
    if (r.has("infoDictionary")) {
        // A dictionary: any key, any value.
        QJsonValue info = r.get("infoDictionary");
        if (!info.isObject())
            fail(r.at("infoDictionary"), "expected an object");
        std::map<std::string, Value> entries;
        const QJsonObject object = info.toObject();
        // Keys are free here, but each value still goes through readValue, so an array, or an
        // object other than {"data": hex}, is refused with a path such as infoDictionary.Name.
        for (auto it = object.begin(); it != object.end(); ++it)
            entries[it.key().toStdString()] = readValue(it.value(), r.at("infoDictionary") + "." + it.key());
        d.info = std::move(entries);
    }
    if (r.has("transfer"))
        d.transfer = readTransfer(r.get("transfer"), r.at("transfer"));
    if (r.has("hdr"))
        d.hdr = readHDR(r.get("hdr"), r.at("hdr"));
    // Uses the modes read above: currentMode 5 with modes of ids 1 and 2 is refused.
    if (d.currentMode) {
        bool known = false;
        for (const SimMode& m : d.modes)
            known = known || m.id == *d.currentMode;
        if (!known)
            fail(r.at("currentMode"), "names no mode of this display");
    }
    r.done();
    return d;
}

ScreenInfo readScreen(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    ScreenInfo s;
    // number accepts any Value that readValue accepts; name falls back to empty text.
    s.number = readValue(r.get("number"), r.at("number"));
    s.localizedName = r.text("name").value_or("");
    r.done();
    return s;
}

Write readWrite(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    Write w;
    w.seq = r.requiredInteger<std::uint64_t>("seq");
    w.display = r.requiredInteger<DisplayID>("display");
    // scope has no default: a missing scope reads as empty text and reaches the fail below.
    std::string scope = r.text("scope").value_or("");
    if (scope == "application")
        w.scope = Scope::Application;
    else if (scope == "session")
        w.scope = Scope::Session;
    else
        fail(r.at("scope"), "expected \"application\" or \"session\"");
    w.owner.pid = r.integer<std::int64_t>("pid", 0);
    w.owner.start = r.integer<std::uint64_t>("pidStart", 0);
    w.showsAt = r.integer<std::int64_t>("showsAt", 0);
    w.never = r.boolean("never", false);
    if (r.has("mode"))
        w.mode = r.requiredInteger<std::int32_t>("mode");
    if (r.has("nativeMode"))
        w.nativeMode = r.requiredInteger<std::int32_t>("nativeMode");
    if (r.has("origin"))
        w.origin = readPoint(r.get("origin"), r.at("origin"));
    if (r.has("mirror"))
        w.mirror = r.requiredInteger<DisplayID>("mirror");
    // Read only when present, so the optional records whether this write changes the setting; the
    // fallback passed to boolean is never used.
    if (r.has("enabled"))
        w.enabled = r.boolean("enabled", true);
    if (r.has("rotation"))
        w.rotation = r.number("rotation", 0);
    if (r.has("transfer"))
        w.transfer = readCurves(r.get("transfer"), r.at("transfer"));
    if (r.has("hdr"))
        w.hdr = r.boolean("hdr", false);
    // Counts the settings present: a write with both mode and origin counts 2 and is refused, and
    // a write with none counts 0 and is refused too.
    int settings = int(w.mode.has_value()) + int(w.nativeMode.has_value()) + int(w.origin.has_value())
        + int(w.mirror.has_value()) + int(w.enabled.has_value()) + int(w.rotation.has_value())
        + int(w.transfer.has_value()) + int(w.hdr.has_value());
    if (settings != 1)
        fail(where, "a write changes exactly one setting");
    r.done();
    return w;
}

// Points go out as a two-number array, the shape readPoint accepts.
QJsonArray pointJson(Point p) { return QJsonArray{p.x, p.y}; }

SimVirtualDisplay readVirtual(const QJsonValue& v, const QString& where)
{
    Reader r(v, where);
    SimVirtualDisplay d;
    d.id = r.requiredInteger<DisplayID>("id");
    d.owner.pid = r.integer<std::int64_t>("pid", 0);
    d.owner.start = r.integer<std::uint64_t>("pidStart", 0);
    d.name = r.text("name").value_or("");
    d.vendor = r.integer<std::uint32_t>("vendor", 0);
    d.product = r.integer<std::uint32_t>("product", 0);
    d.serial = r.integer<std::uint32_t>("serial", 0);
    d.maxPixelsWide = r.integer<std::uint32_t>("maxPixelsWide", 0);
    d.maxPixelsHigh = r.integer<std::uint32_t>("maxPixelsHigh", 0);
    if (r.has("sizeInMillimeters")) {
        // Read through readPoint, so the two sizes may be any numbers, negatives included.
        Point size = readPoint(r.get("sizeInMillimeters"), r.at("sizeInMillimeters"));
        d.widthMm = size.x;
        d.heightMm = size.y;
    }
    d.applied = r.boolean("applied", false);
    d.hiDPI = r.boolean("hiDPI", false);
    d.width = r.integer<int>("width", 0);
    d.height = r.integer<int>("height", 0);
    d.hz = r.number("hz", 0);
    d.listedAt = r.integer<std::int64_t>("listedAt", 0);
    if (r.has("origin"))
        d.origin = readPoint(r.get("origin"), r.at("origin"));
    // Checked after all other keys are read, so a badly typed key elsewhere is reported before a
    // zero id.
    if (d.id == 0)
        fail(r.at("id"), "expected an identifier other than 0");
    r.done();
    return d;
}

// Every field is written, origin and size included, so a virtual display read back always has them
// present. 64-bit fields go through wide; 32-bit ones go out as doubles, which hold them exactly.
QJsonObject virtualJson(const SimVirtualDisplay& d)
{
    return QJsonObject{{"id", double(d.id)},
                       {"pid", wide(d.owner.pid)},
                       {"pidStart", wide(d.owner.start)},
                       {"name", QString::fromStdString(d.name)},
                       {"vendor", double(d.vendor)},
                       {"product", double(d.product)},
                       {"serial", double(d.serial)},
                       {"maxPixelsWide", double(d.maxPixelsWide)},
                       {"maxPixelsHigh", double(d.maxPixelsHigh)},
                       {"sizeInMillimeters", QJsonArray{d.widthMm, d.heightMm}},
                       {"applied", d.applied},
                       {"hiDPI", d.hiDPI},
                       {"width", d.width},
                       {"height", d.height},
                       {"hz", d.hz},
                       {"listedAt", wide(d.listedAt)},
                       {"origin", pointJson(d.origin)}};
}

// Qt reads an integer literal beyond 64 bits through a double, and a double that rounds to
// -2^63 comes back as that integer: such literals are refused on the document's own text.
void refuseWideIntegers(const std::string& json)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // String contents are skipped; a backslash skips the next character so an escaped quote
        // does not end the string.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        // Outside strings only a digit or minus can start a number; the letters of true, false and
        // null never match.
        if (c != '-' && !digit(c))
            continue;
        const std::size_t start = i;
        const bool negative = c == '-';
        if (negative)
            ++i;
        const std::size_t first = i;
        while (i < json.size() && digit(json[i]))
            ++i;
        // whole holds only the integer digits, without the sign.
        const std::string_view whole(json.data() + first, i - first);
        bool integral = true;
        // Any fraction or exponent marks the literal as non-integral; such numbers are left to
        // Qt's own double handling.
        while (i < json.size() && (digit(json[i]) || json[i] == '.' || json[i] == 'e' || json[i] == 'E'
                                   || json[i] == '+' || json[i] == '-')) {
            integral = false;
            ++i;
        }
        // Steps back one so the loop's ++i lands on the first character after the number.
        --i;
        const std::string_view limit = negative ? "9223372036854775808" : "9223372036854775807";
        // Digit strings of equal length compare like numbers, so a length test followed by a
        // string compare decides: -9223372036854775808 passes, 9223372036854775808 fails, and any
        // 20-digit literal fails.
        if (integral && (whole.size() > limit.size() || (whole.size() == limit.size() && whole > limit)))
            fail("", QString("an integer beyond the 64-bit range at offset %1").arg(start));
    }
}

} // namespace

WorldModel parseWorld(const std::string& json)
{
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError)
        fail("", QString("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        fail("", "the top level must be an object");
    // Runs after Qt has accepted the text, so the scanner only ever sees well-formed JSON, and the
    // simple tracking of strings and escapes above is enough.
    refuseWideIntegers(json);

    WorldModel m;
    // The top-level reader has an empty path, so its child paths start bare, as in "delayMs".
    Reader r(doc.object(), "");
    m.delayMs = r.integer<std::int64_t>("delayMs", 0);
    m.neverShow = r.boolean("neverShow", false);
    m.menuBarThickness = r.number("menuBarThickness", 24);
    m.menuBarAutoHide = r.boolean("menuBarAutoHide", false);
    for (const QJsonValue& name : r.array("missing")) {
        if (!name.isString())
            fail("missing", "expected names as strings");
        m.missing.insert(name.toString().toStdString());
    }
    if (r.has("capture")) {
        Reader c(r.get("capture"), r.at("capture"));
        // A capture object without access means granted.
        const std::string access = c.text("access").value_or("granted");
        if (access == "granted")
            m.captureAccess = CaptureAccess::Granted;
        else if (access == "onRequest")
            m.captureAccess = CaptureAccess::OnRequest;
        else if (access == "denied")
            m.captureAccess = CaptureAccess::Denied;
        else
            fail(c.at("access"), "expected \"granted\", \"onRequest\" or \"denied\"");
        m.captureStill = c.boolean("stillPicture", false);
        c.done();
    }
    QJsonArray displays = r.array("displays");
    for (qsizetype i = 0; i < displays.size(); ++i) {
        SimDisplay d = readDisplay(displays[i], item("displays", i));
        // An id of 0 is refused, and so is an id that m.find already finds among the displays
        // added before, so the later of two repeated ids is the one reported.
        if (d.id == 0 || m.find(d.id))
            fail(item("displays", i), "display ids must be unique and not 0");
        m.displays.push_back(std::move(d));
    }
    // Presence matters: an empty screens array sets an empty list, which differs from leaving the
    // key out.
    if (r.has("screens")) {
        std::vector<ScreenInfo> screens;
        QJsonArray list = r.array("screens");
        for (qsizetype i = 0; i < list.size(); ++i)
            screens.push_back(readScreen(list[i], item("screens", i)));
        m.screens = std::move(screens);
    }
    QJsonArray framebuffers = r.array("framebuffers");
    for (qsizetype i = 0; i < framebuffers.size(); ++i)
        m.framebuffers.push_back(readFramebuffer(framebuffers[i], item("framebuffers", i)));
    QJsonArray writes = r.array("writes");
    for (qsizetype i = 0; i < writes.size(); ++i) {
        m.writes.push_back(readWrite(writes[i], item("writes", i)));
        // nextSeq ends at least one past the largest seq read, whatever the order of writes: seqs
        // 4, 9 and 2 leave it at 10 or more; std::max keeps any larger starting value.
        m.nextSeq = std::max(m.nextSeq, m.writes.back().seq + 1);
    }
    m.virtualDelayMs = r.integer<std::int64_t>("virtualDelayMs", 0);
    if (r.has("virtualLimit")) {
        // A negative limit is refused; 0 is allowed.
        m.virtualLimit = r.requiredInteger<int>("virtualLimit");
        if (*m.virtualLimit < 0)
            fail("virtualLimit", "expected 0 or more");
    }
    if (r.has("virtualPixelLimit"))
        m.virtualPixelLimit = r.requiredInteger<std::int64_t>("virtualPixelLimit");
    m.nextVirtualId = r.integer<DisplayID>("nextVirtualId", 0);
    QJsonArray virtuals = r.array("virtualDisplays");
    for (qsizetype i = 0; i < virtuals.size(); ++i) {
        SimVirtualDisplay v = readVirtual(virtuals[i], item("virtualDisplays", i));
        for (const SimVirtualDisplay& other : m.virtualDisplays)
            if (other.id == v.id)
                fail(item("virtualDisplays", i), "virtual display ids must be unique");
        m.virtualDisplays.push_back(std::move(v));
    }
    // Checked last so any unknown top-level key fails only after every part has been read.
    r.done();
    return m;
}

// Writes the model as indented JSON in the shapes parseWorld reads. delayMs, missing, displays and
// writes are always present; many other keys appear only when they differ from the reading
// default, so menuBarThickness is written only when it is not 24.
std::string serializeWorld(const WorldModel& m)
{
    QJsonObject top;
    top["delayMs"] = wide(m.delayMs);
    if (m.neverShow)
        top["neverShow"] = true;
    if (m.menuBarThickness != 24)
        top["menuBarThickness"] = m.menuBarThickness;
    if (m.menuBarAutoHide)
        top["menuBarAutoHide"] = true;
    QJsonArray missing;
    for (const std::string& name : m.missing)
        missing.append(QString::fromStdString(name));
    top["missing"] = missing;
    // The capture object is written only when it differs from the reading default of granted
    // access and no still picture.
    if (m.captureAccess != CaptureAccess::Granted || m.captureStill) {
        const char* access = m.captureAccess == CaptureAccess::OnRequest ? "onRequest"
            : m.captureAccess == CaptureAccess::Denied                  ? "denied"
                                                                        : "granted";
        top["capture"] = QJsonObject{{"access", access}, {"stillPicture", m.captureStill}};
    }

    QJsonArray displays;
    for (const SimDisplay& d : m.displays) {
        QJsonObject o;
        o["id"] = double(d.id);
        if (d.uuid)
            o["uuid"] = QString::fromStdString(*d.uuid);
        // These 32-bit fields go out as doubles, which hold them exactly and read back through
        // toInteger's whole-number path.
        o["vendor"] = double(d.vendor);
        o["model"] = double(d.model);
        o["serial"] = double(d.serial);
        o["builtIn"] = d.builtIn;
        o["online"] = d.online;
        o["active"] = d.active;
        o["enabled"] = d.enabled;
        o["origin"] = pointJson(d.origin);
        o["rotation"] = d.rotation;
        // A zero physical size is left out, so reading leaves physicalSize unset and it keeps its
        // default.
        if (d.physicalSize != Size{})
            o["physicalSize"] = QJsonArray{d.physicalSize.width, d.physicalSize.height};
        o["mirrorSource"] = double(d.mirrorSource);
        if (d.screenName)
            o["screenName"] = QString::fromStdString(*d.screenName);
        if (!isMissing(d.profileName))
            o["profileName"] = writeValue(d.profileName);
        QJsonArray modes;
        // Every mode is written in full; a default flag is carried inside ioFlags, so no "default"
        // key is needed.
        for (const SimMode& mode : d.modes)
            modes.append(QJsonObject{{"id", mode.id},
                                     {"width", mode.width},
                                     {"height", mode.height},
                                     {"pixelWidth", mode.pixelWidth},
                                     {"pixelHeight", mode.pixelHeight},
                                     {"hz", mode.hz},
                                     {"ioFlags", double(mode.ioFlags)},
                                     {"usable", mode.usable},
                                     {"lowResolutionDuplicate", mode.lowResolutionDuplicate}});
        o["modes"] = modes;
        if (d.currentMode)
            o["currentMode"] = *d.currentMode;
        if (d.nativeMode)
            o["nativeMode"] = *d.nativeMode;
        if (d.table) {
            QJsonArray entries;
            for (const TableEntry& e : d.table->entries)
                entries.append(QJsonObject{{"number", e.number},
                                           {"flags", double(e.flags)},
                                           {"width", double(e.width)},
                                           {"height", double(e.height)},
                                           {"scale", double(e.scale)},
                                           {"hz", e.hz}});
            QJsonObject table{{"entries", entries}};
            if (d.table->current)
                table["current"] = *d.table->current;
            o["modeTable"] = table;
        }
        if (d.intermediate) {
            QJsonObject im{{"afterMs", wide(d.intermediate->afterMs)}};
            if (d.intermediate->mode)
                im["mode"] = *d.intermediate->mode;
            if (d.intermediate->nativeMode)
                im["nativeMode"] = *d.intermediate->nativeMode;
            o["intermediate"] = im;
        }
        if (d.backlight)
            o["backlight"] = backlightJson(*d.backlight);
        // canRotate is always written; shareable only when false, since reading defaults it to
        // true.
        o["canRotate"] = d.canRotate;
        if (!d.shareable)
            o["shareable"] = false;
        if (d.info) {
            QJsonObject info;
            for (const auto& [key, value] : *d.info)
                info[QString::fromStdString(key)] = writeValue(value);
            o["infoDictionary"] = info;
        }
        // Transfer settings are written only when not default, and hdr only when set.
        if (!d.transfer.isDefault())
            o["transfer"] = transferJson(d.transfer);
        if (d.hdr)
            o["hdr"] = hdrJson(*d.hdr);
        displays.append(o);
    }
    top["displays"] = displays;
    if (!m.framebuffers.empty()) {
        QJsonArray framebuffers;
        for (const SimFramebuffer& fb : m.framebuffers)
            framebuffers.append(framebufferJson(fb));
        top["framebuffers"] = framebuffers;
    }

    if (m.screens) {
        QJsonArray screens;
        for (const ScreenInfo& s : *m.screens)
            screens.append(QJsonObject{{"number", writeValue(s.number)},
                                       {"name", QString::fromStdString(s.localizedName)}});
        top["screens"] = screens;
    }

    QJsonArray writes;
    for (const Write& w : m.writes) {
        // seq, pid, pidStart and showsAt go through wide so 64-bit values stay exact integers.
        QJsonObject o{{"seq", wide(w.seq)},
                      {"display", double(w.display)},
                      {"scope", w.scope == Scope::Session ? "session" : "application"},
                      {"pid", wide(w.owner.pid)},
                      {"pidStart", wide(w.owner.start)},
                      {"showsAt", wide(w.showsAt)}};
        if (w.never)
            o["never"] = true;
        if (w.mode)
            o["mode"] = *w.mode;
        if (w.nativeMode)
            o["nativeMode"] = *w.nativeMode;
        if (w.origin)
            o["origin"] = pointJson(*w.origin);
        if (w.mirror)
            o["mirror"] = double(*w.mirror);
        if (w.enabled)
            o["enabled"] = *w.enabled;
        if (w.rotation)
            o["rotation"] = *w.rotation;
        if (w.transfer)
            o["transfer"] = curvesText(*w.transfer);
        if (w.hdr)
            o["hdr"] = *w.hdr;
        writes.append(o);
    }
    top["writes"] = writes;
    if (m.virtualDelayMs != 0)
        top["virtualDelayMs"] = double(m.virtualDelayMs);
    if (m.virtualLimit)
        top["virtualLimit"] = *m.virtualLimit;
    if (m.virtualPixelLimit)
        top["virtualPixelLimit"] = double(*m.virtualPixelLimit);
    if (m.nextVirtualId != 0)
        top["nextVirtualId"] = double(m.nextVirtualId);
    if (!m.virtualDisplays.empty()) {
        QJsonArray virtuals;
        for (const SimVirtualDisplay& v : m.virtualDisplays)
            virtuals.append(virtualJson(v));
        top["virtualDisplays"] = virtuals;
    }
    // The indented Qt output is returned as UTF-8 text; parseWorld takes the same text back.
    return QJsonDocument(top).toJson(QJsonDocument::Indented).toStdString();
}

} // namespace vantile::platform::sim
