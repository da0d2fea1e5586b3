/*
 * Builds the application options page, with the taskbar option bound to the options object's
 * getter and setter through OptionBox. The "Open at login" state is not stored here: refresh
 * pushes it in, and user clicks go out as loginTurned.
 */
#include "settings/application_page.h"

#include "settings/settings_kit.h"
#include "state/ovra_options.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace vantile::settings {

ApplicationPage::ApplicationPage(OvraOptions& options, QWidget* parent)
    : QWidget(parent)
    , dock_(optionCheckBox(tr("Show Settings in the taskbar while it is open"), this), [&options] { return options.dockForSettings(); },
            [&options](bool on) { options.setDockForSettings(on); })
{
    QVBoxLayout* layout = pageColumn(this);
    layout->addWidget(dock_.box(), 0, Qt::AlignLeft);
    layout->addWidget(divider(Qt::Horizontal, this));
    login_ = optionCheckBox(tr("Open at login"), this);
    layout->addWidget(login_, 0, Qt::AlignLeft);
    connect(login_, &QCheckBox::clicked, this, &ApplicationPage::loginTurned);
}

void ApplicationPage::refresh(bool login)
{
    dock_.show();
    // setChecked does not emit clicked, so a state set from outside is never reported back as a
    // user turn.
    if (login_->isChecked() != login)
        login_->setChecked(login);
}

} // namespace vantile::settings
