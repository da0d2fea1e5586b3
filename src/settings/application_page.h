#pragma once

#include "settings/option_box.h"

#include <QWidget>

class QCheckBox;

namespace vantile {
class OvraOptions;
}

namespace vantile::settings {

// The content of the "Application" group: the taskbar option and "Open at login".
class ApplicationPage final : public QWidget {
    Q_OBJECT

public:
    ApplicationPage(OvraOptions& options, QWidget* parent = nullptr);

    // Shows the options and the login state the frame keeps.
    void refresh(bool login);

    QCheckBox* dockBox() const { return dock_.box(); }
    QCheckBox* loginBox() const { return login_; }

signals:
    // The user turned "Open at login".
    void loginTurned(bool on);

private:
    OptionBox dock_;
    QCheckBox* login_ = nullptr;
};

} // namespace vantile::settings
