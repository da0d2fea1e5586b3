#pragma once

// A saved virtual screen as views show it; the service that makes and keeps virtual screens
// lives in src/virtual.

#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace vantile {

// A saved virtual screen. Its id is also the serial number the virtual display reports.
struct VirtualProfile {
    std::uint32_t id = 0;
    QString name;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool hiDPI = false;
    bool reconnectOnLaunch = false;

    bool operator==(const VirtualProfile&) const = default;

    QJsonObject encode() const;
    // Throws std::invalid_argument when a key is missing or holds the wrong type.
    static VirtualProfile decode(const QJsonObject& object);
};

} // namespace vantile
