/*
 * Gives Qt's accessibility lookup a PillAccessible only for widget objects whose class name is
 * vantile::PillSlider.
 */
#include "menu/pill_accessible.h"

namespace vantile {

QAccessibleInterface* PillAccessible::factory(const QString& className, QObject* object)
{
    if (className == QLatin1String("vantile::PillSlider") && object && object->isWidgetType())
        return new PillAccessible(static_cast<PillSlider*>(object));
    return nullptr;
}

} // namespace vantile
