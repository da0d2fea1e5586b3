#pragma once

#include <QString>

namespace vantile::ui {

// Text from outside (a display name, a notice) shown literally: a tool tip that Qt would take
// for rich text is escaped, and "&" in a button or menu text never becomes a mnemonic.
QString plainToolTip(const QString& text);
QString plainMnemonic(const QString& text);

} // namespace vantile::ui
