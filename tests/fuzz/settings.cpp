// The user's settings file as QSettings reads it, and what Vantile stores in it: saved virtual
// screens and favourite modes.
#include "fuzz_check.h"

#include "display/model.h"
#include "display/model_virtual.h"
#include "state/defaults_profile_store.h"
#include "state/user_defaults.h"
#include "virtual/virtual_screens.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

using namespace vantile;

namespace {

QTemporaryDir* folder;

std::unique_ptr<QSettings> open(const QString& file) { return std::make_unique<QSettings>(file, QSettings::IniFormat); }

// Each item of a stored array decodes and encodes back to the same item, or the array is not
// read at all.
template <typename Item>
void roundTrip(const std::optional<QByteArray>& data)
{
    if (!data)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    for (const QJsonValue& value : document.array()) {
        if (!value.isObject())
            return;
        try {
            const Item item = Item::decode(value.toObject());
            FUZZ_CHECK(Item::decode(item.encode()) == item);
        } catch (const std::invalid_argument& e) {
            FUZZ_CHECK(e.what()[0] != '\0');
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Bytes in(data, size);
    const std::string written = in.text(64);
    const QString file = folder->filePath(QStringLiteral("settings.conf"));
    {
        std::ofstream out(file.toStdString(), std::ios::binary | std::ios::trunc);
        const std::string contents = in.rest();
        out.write(contents.data(), std::streamsize(contents.size()));
    }
    {
        UserDefaults defaults(open(file));
        defaults.registerDefaults({{QStringLiteral("showInMenu"), true}});
        (void)defaults.boolForKey(QStringLiteral("showInMenu"));
        roundTrip<FavoriteMode>(defaults.dataForKey(QString::fromLatin1("favoriteModes")));
        roundTrip<VirtualProfile>(defaults.dataForKey(QString::fromLatin1(VirtualScreens::kStoreKey)));
        // The saved screens as the application reads them: whole, or none.
        VirtualScreens screens(std::make_unique<DefaultsProfileStore>(defaults), [] { return 7u; });
        for (const VirtualProfile& profile : screens.profiles())
            FUZZ_CHECK(VirtualProfile::decode(profile.encode()) == profile);
        // A value stored into whatever the file held reads back as stored (QSettings leaves a
        // file it cannot read as it is, and the write says it failed).
        if (!defaults.setData(QByteArray::fromStdString(written), QStringLiteral("written")))
            return 0;
    }
    UserDefaults again(open(file));
    const std::optional<QByteArray> read = again.dataForKey(QStringLiteral("written"));
    FUZZ_CHECK(read && *read == QByteArray::fromStdString(written));
    return 0;
}
