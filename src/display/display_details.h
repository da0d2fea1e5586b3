#pragma once

#include "display/model.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace vantile::DisplayDetails {

// The EDID of a listed display, from the system's information dictionary; only bytes that pass
// the structural check, and only while the display is still the same one.
std::optional<QByteArray> edid(const OvraDisplay& display);

// [0, 90, 180, 270] when the display can be rotated now, else empty.
std::vector<int> rotationChoices(const OvraDisplay& display);

// The identifier under which the display with this key is online now. A key that is not a
// UUID is found only under its own identifier.
std::optional<DisplayID> liveID(DisplayID id, const QString& key);

// When the process was started as the rotation worker (the worker flag first), runs the
// worker to its end and answers true; the process then exits with status 0. Otherwise answers
// false at once.
bool handleRotationWorker(int argc, char** argv);

} // namespace vantile::DisplayDetails
