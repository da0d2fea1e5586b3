/*
 * Caps Qt's global thread pool at one worker, and its thread never expires (the -1 timeout).
 */
#include "ui/paint_threads.h"

#include <QThreadPool>

namespace vantile::ui {

void limitPaintThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(1);
    pool->setExpiryTimeout(-1);
}

} // namespace vantile::ui
