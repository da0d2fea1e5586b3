#pragma once

#include <QByteArray>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace vantile {

// The user's stored settings, with defaults that the application registers at launch.
// Registered defaults live in memory only, so a key the user never changed stays absent from
// the store and follows the application's default. Main thread only.
class UserDefaults : public QObject {
    Q_OBJECT

public:
    explicit UserDefaults(std::unique_ptr<QSettings> store, QObject* parent = nullptr);
    ~UserDefaults() override;

    // Adds to the registered defaults; nothing is stored.
    void registerDefaults(const QVariantMap& defaults);

    // The stored value, else the registered one; anything that is no Boolean reads as false.
    bool boolForKey(const QString& key) const;
    // False, with writeFailed, when the value did not reach the store's file (a read-only home,
    // say); the store then reads as the file holds it.
    bool setBool(bool value, const QString& key);

    // Data values are kept apart from Booleans: a key that holds anything else has no data.
    std::optional<QByteArray> dataForKey(const QString& key) const;
    bool setData(const QByteArray& data, const QString& key);

    QSettings& store() const { return *store_; }

signals:
    // After every write of the key, also one that stored the value it already had.
    void valueChanged(const QString& key);
    // After a write that did not reach the store's file.
    void writeFailed(const QString& key);

private:
    QVariant lookup(const QString& key) const;
    bool write(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> store_;
    QVariantMap registered_;
    // The file as it was, when it holds a value this store cannot read back: kept aside before
    // the first write rewrites it without that value.
    bool keepAside_ = false;
};

} // namespace vantile
