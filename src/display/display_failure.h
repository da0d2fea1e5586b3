#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace vantile {

// The error of display enumeration and configuration; what() is the sentence the user reads.
class DisplayFailure : public std::runtime_error {
public:
    explicit DisplayFailure(const QString& text) : std::runtime_error(text.toStdString()) { }

    QString errorDescription() const { return QString::fromUtf8(what()); }

    // Code 0 is success; any other code fails with "macOS could not <action> (Quartz error <code>)."
    static void check(std::int32_t code, const QString& action);
};

} // namespace vantile
