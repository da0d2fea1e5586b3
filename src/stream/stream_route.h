#pragma once

#include "platform/display_services.h"

#include <QString>

#include <compare>
#include <optional>
#include <stdexcept>

namespace vantile {

using DisplayID = platform::DisplayID;

// The key of one display stream: the display shown, and where. No destination is the
// picture-in-picture window; a destination is a window covering that display.
struct StreamRoute {
    DisplayID source = 0;
    std::optional<DisplayID> destination;

    auto operator<=>(const StreamRoute&) const = default;
    bool operator==(const StreamRoute&) const = default;
};

// The error of opening or running a display stream; what() is the sentence the user reads.
class DisplayStreamError : public std::runtime_error {
public:
    explicit DisplayStreamError(const QString& message) : std::runtime_error(message.toStdString()) { }
    QString message() const { return QString::fromUtf8(what()); }
};

// A failure that the screen-capture service reported, with its own description.
class CaptureFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantile
