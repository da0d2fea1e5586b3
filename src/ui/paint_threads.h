#pragma once

namespace vantile::ui {

// Qt's raster painter hands every translucent fill taller than about a hundred rows to the
// global thread pool, which starts a worker per core for it, lets them go after 30 idle seconds
// and starts them all again for the next panel that opens. The views paint small windows: one
// worker that stays is plenty. Call once the application object exists.
void limitPaintThreads();

} // namespace vantile::ui
