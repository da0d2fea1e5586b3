/*
 * Builds a titled settings group: a bold title label above a PrefGroupBox, whose own padded column
 * receives the group's widgets through content().
 */
#include "settings/pref_group.h"

#include "settings/pref_group_box.h"
#include "settings/settings_kit.h"
#include "ui/style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantile::settings {

PrefGroup::PrefGroup(const QString& title, QWidget* parent) : QWidget(parent), title_(title)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    titleLabel_ = plainLabel(title, this);
    titleLabel_->setFont(ui::systemFont(13, QFont::Bold));
    titleLabel_->setContentsMargins(2, 0, 0, 0);
    column->addWidget(titleLabel_);

    box_ = new PrefGroupBox(this);
    // Content goes into the box's layout, not the outer column, so it sits inside the painted fill
    // and outline.
    content_ = new QVBoxLayout(box_);
    content_->setContentsMargins(12, 12, 12, 12);
    content_->setSpacing(10);
    column->addWidget(box_);
}

} // namespace vantile::settings
