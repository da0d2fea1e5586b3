/*
 * Answers reads of user settings from the QSettings store first, and from the registered defaults
 * held in memory second. Every write goes through one path. If the file held a value Qt could not
 * read at construction, that path first copies the file aside. It then stores, syncs and checks
 * the store's status. On failure it restores the previous value in memory, replaces the store with
 * a fresh QSettings on the same file and format, and emits writeFailed; otherwise it emits
 * valueChanged.
 */
#include "state/user_defaults.h"

#include <QFile>
#include <QMetaType>

#include <algorithm>

namespace vantile {
namespace {

// Numbers read as true when non-zero, so 2 and 0.5 are true. Strings are trimmed and compared
// without case: " YES " is true, "1" is true, while "0", "no" and "on" are false. An invalid
// variant, such as an absent key with no default, falls to the default case and reads false.
bool asBool(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0;
    case QMetaType::QString: {
        // A text store keeps Booleans as words.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("yes"))
            return true;
        bool number = false;
        const double n = text.toDouble(&number);
        return number && n != 0;
    }
    default:
        return false;
    }
}

} // namespace

UserDefaults::UserDefaults(std::unique_ptr<QSettings> store, QObject* parent)
    : QObject(parent)
    , store_(std::move(store))
{
    // A hand-edited value Qt cannot read (an @Variant of an unknown type) would be lost on the
    // first write.
    const QStringList keys = store_->allKeys();
    // Runs once, at construction: a key whose value reads back invalid is one Qt could not turn
    // into a value.
    keepAside_ = std::any_of(keys.begin(), keys.end(), [this](const QString& key) { return !store_->value(key).isValid(); });
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    // QVariantMap::insert replaces, so a later registration of a key overrides an earlier default.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::lookup(const QString& key) const
{
    QVariant stored = store_->value(key);
    // For a key that is neither stored nor registered, this gives an invalid QVariant.
    return stored.isValid() ? stored : registered_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return asBool(lookup(key));
}

bool UserDefaults::setBool(bool value, const QString& key)
{
    return write(key, QVariant(value));
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const
{
    QVariant value = lookup(key);
    // No conversion is tried, so a stored string or number under the key gives none.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

bool UserDefaults::setData(const QByteArray& data, const QString& key)
{
    return write(key, QVariant(data));
}

bool UserDefaults::write(const QString& key, const QVariant& value)
{
    // A store with no file name has nothing to copy, and keeps the flag.
    if (keepAside_ && !store_->fileName().isEmpty()) {
        const QString aside = store_->fileName() + QStringLiteral(".unreadable");
        QFile::remove(aside);
        // QFile::copy does not overwrite an existing file, hence the remove above. A failed copy
        // leaves the flag set, so the next write tries again.
        keepAside_ = !QFile::copy(store_->fileName(), aside);
    }
    // Read before the write, so that a failed sync can put the old value back in memory.
    const QVariant before = store_->value(key);
    store_->setValue(key, value);
    store_->sync();
    if (store_->status() != QSettings::NoError) {
        // Reads tell what the file holds, not what was asked.
        if (before.isValid())
            store_->setValue(key, before);
        else
            store_->remove(key);
        // A store keeps its first error for good: the next write asks a fresh one.
        store_ = std::make_unique<QSettings>(store_->fileName(), store_->format());
        emit writeFailed(key);
        return false;
    }
    emit valueChanged(key);
    return true;
}

} // namespace vantile
