/*
 * Builds the app-menu options page from a table that pairs each title with an OvraOptions getter
 * and setter. It makes one OptionBox per entry, with dividers between them, then adds a button
 * that asks the state to show the app menu. refresh re-reads every box from the options.
 */
#include "settings/menu_page.h"

#include "settings/settings_kit.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantile::settings {

MenuPage::MenuPage(OvraState& ovra, OvraOptions& options, QWidget* parent) : QWidget(parent)
{
    QVBoxLayout* layout = pageColumn(this);
    struct Option {
        const char* title;
        bool (OvraOptions::*read)() const;
        void (OvraOptions::*write)(bool);
    };
    const Option table[] = {
        {QT_TR_NOOP("Brightness slider"), &OvraOptions::brightness, &OvraOptions::setBrightness},
        {QT_TR_NOOP("Resolution slider"), &OvraOptions::resolution, &OvraOptions::setResolution},
        {QT_TR_NOOP("Show DDC controls on external displays"), &OvraOptions::hardware, &OvraOptions::setHardware},
        {QT_TR_NOOP("Keep menu open when clicking outside it"), &OvraOptions::pinMenu, &OvraOptions::setPinMenu},
    };
    for (const Option& o : table) {
        // Dividers go only between boxes, so the first entry gets none.
        if (!boxes_.empty())
            layout->addWidget(divider(Qt::Horizontal, this));
        // The member pointers are copied into the closures because the table is local and ends
        // with the constructor.
        const auto read = o.read;
        const auto write = o.write;
        boxes_.emplace_back(optionCheckBox(tr(o.title), this), [&options, read] { return (options.*read)(); },
                            [&options, write](bool on) { (options.*write)(on); });
        layout->addWidget(boxes_.back().box(), 0, Qt::AlignLeft);
    }
    openMenu_ = new QPushButton(tr("Open App Menu"), this);
    // The guarded pointer makes a click after the state is destroyed do nothing; showMenu may also
    // be unset.
    QPointer<OvraState> state(&ovra);
    connect(openMenu_, &QPushButton::clicked, this, [state] {
        if (state && state->showMenu)
            state->showMenu();
    });
    layout->addWidget(openMenu_, 0, Qt::AlignLeft);
}

void MenuPage::refresh()
{
    for (const OptionBox& box : boxes_)
        box.show();
}

} // namespace vantile::settings
