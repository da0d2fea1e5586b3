/*
 * Reads the global cursor position and widens its integer coordinates to doubles.
 */
#include "app/desktop/desktop_cursor_location.h"

#include <QCursor>
#include <QPoint>

namespace vantile {

platform::Point DesktopCursorLocation::location()
{
    const QPoint at = QCursor::pos();
    return {double(at.x()), double(at.y())};
}

} // namespace vantile
