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

    // Code 0 is success; any other code fails with "<desktop> could not <action> (<reason>).", the
    // reason in the desktop's own words where it gave them.
    static void check(std::int32_t code, const QString& action);
};

// The desktop in use as a sentence names it inside ("X11", "the simulated world") and as its
// subject ("The simulated world"); one place, the platform, decides the name.
QString desktopName();
QString desktopSubject();
// Why a call answered `code`: the desktop's own words where it gave them, else "error <code>".
QString failureReason(std::int32_t code);

} // namespace vantile
