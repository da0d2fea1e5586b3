/*
 * Finds the identity numbers of a monitor, preferring the EDID read from the DRM connector folder
 * named after its connector. When no EDID is found or parsed, it falls back to numbers made from
 * the vendor, product and serial strings the state reports.
 */
#include "platform/gnome/monitor_identity.h"

#include <QDir>
#include <QFile>

namespace vantile::platform::gnome {

Bytes readEdid(const std::string& drm, const std::string& connector)
{
    const QString suffix = QLatin1Char('-') + QString::fromStdString(connector);
    const QDir folder(QString::fromStdString(drm));
    for (const QString& entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!entry.startsWith(QLatin1String("card")) || !entry.endsWith(suffix))
            continue;
        // Only "cardN-CONNECTOR": the card's number, then the connector's whole name.
        const QString card = entry.left(entry.size() - suffix.size()).mid(4);
        bool number = false;
        card.toUInt(&number);
        if (!number)
            continue;
        QFile file(folder.filePath(entry + QLatin1String("/edid")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 32768 bytes are read. An empty file moves the search on to the next entry.
        const QByteArray bytes = file.read(32768);
        if (!bytes.isEmpty())
            return Bytes(bytes.begin(), bytes.end());
    }
    return {};
}

EdidFacts identity(const std::string& drm, const MutterState& state, const MutterMonitor& m)
{
    if (std::optional<EdidFacts> facts = platform::readEdid(readEdid(drm, m.connector)))
        return *facts;
    // The second field is left empty in the fallback.
    return {{state.vendorNumber(m), state.modelNumber(m), state.serialNumber(m)}, {}};
}

} // namespace vantile::platform::gnome
