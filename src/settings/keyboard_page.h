#pragma once

#include "settings/option_box.h"

#include <QWidget>

class QCheckBox;

namespace vantile {
class OvraOptions;
}

namespace vantile::settings {

// The content of "Keyboard Shortcuts": the switch and the fixed description of the shortcuts.
class KeyboardPage final : public QWidget {
    Q_OBJECT

public:
    KeyboardPage(OvraOptions& options, QWidget* parent = nullptr);
    void refresh();

    QCheckBox* shortcutsBox() const { return shortcuts_.box(); }

private:
    OptionBox shortcuts_;
};

} // namespace vantile::settings
