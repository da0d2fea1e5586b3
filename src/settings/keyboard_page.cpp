/*
 * Builds the keyboard shortcuts page: a switch bound to the options' shortcuts flag through
 * OptionBox, then fixed rows that pair each action with its key combination, and a caption. The
 * switch writes only on the user's click; refresh re-reads the option so the box follows changes
 * made elsewhere.
 */
#include "settings/keyboard_page.h"

#include "settings/settings_kit.h"
#include "state/ovra_options.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantile::settings {
namespace {

// A fixed label and its value, the value at the trailing edge.
QWidget* labelledRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plainLabel(label, row));
    layout->addStretch(1);
    QLabel* shown = plainLabel(value, row);
    setSecondary(shown);
    layout->addWidget(shown);
    return row;
}

} // namespace

// The closures capture options by reference, so the options object must outlive this page;
// OptionBox shows the current value as soon as it is built.
KeyboardPage::KeyboardPage(OvraOptions& options, QWidget* parent)
    : QWidget(parent)
    , shortcuts_(optionCheckBox(tr("Enable global shortcuts"), this), [&options] { return options.shortcuts(); },
                 [&options](bool on) { options.setShortcuts(on); })
{
    QVBoxLayout* layout = pageColumn(this);
    layout->addWidget(shortcuts_.box(), 0, Qt::AlignLeft);
    layout->addWidget(divider(Qt::Horizontal, this));
    layout->addWidget(labelledRow(tr("Open app menu"), QStringLiteral("Ctrl+Alt+Super+D"), this));
    layout->addWidget(labelledRow(tr("Increase brightness"), QStringLiteral("Ctrl+Alt+Super+Up"), this));
    layout->addWidget(labelledRow(tr("Decrease brightness"), QStringLiteral("Ctrl+Alt+Super+Down"), this));
    layout->addWidget(captionLabel(tr("Brightness shortcuts adjust the display under the pointer in 5% steps."), this));
}

void KeyboardPage::refresh()
{
    shortcuts_.show();
}

} // namespace vantile::settings
