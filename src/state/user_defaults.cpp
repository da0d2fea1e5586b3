#include "state/user_defaults.h"

#include <QMetaType>

namespace vantile {
namespace {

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
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        registered_.insert(it.key(), it.value());
}

QVariant UserDefaults::lookup(const QString& key) const
{
    QVariant stored = store_->value(key);
    return stored.isValid() ? stored : registered_.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return asBool(lookup(key));
}

void UserDefaults::setBool(bool value, const QString& key)
{
    write(key, QVariant(value));
}

std::optional<QByteArray> UserDefaults::dataForKey(const QString& key) const
{
    QVariant value = lookup(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

void UserDefaults::setData(const QByteArray& data, const QString& key)
{
    write(key, QVariant(data));
}

void UserDefaults::write(const QString& key, const QVariant& value)
{
    store_->setValue(key, value);
    store_->sync();
    emit valueChanged(key);
}

} // namespace vantile
