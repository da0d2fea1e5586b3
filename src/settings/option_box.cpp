#include "settings/option_box.h"

#include "ui/button_accessibility.h"
#include "ui/style.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace vantile::settings {

QVBoxLayout* pageColumn(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return layout;
}

QCheckBox* optionCheckBox(const QString& title, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setFont(ui::textFont(ui::TextStyle::Body));
    // The boxes act on their click, which assistive technology's toggle must give too.
    ui::setAccessibleRole(box, ui::ButtonRole::Switch);
    return box;
}

OptionBox::OptionBox(QCheckBox* box, std::function<bool()> read, std::function<void(bool)> write)
    : box_(box), read_(std::move(read))
{
    // Only the user's click writes; a shown value is set without one.
    QObject::connect(box_, &QCheckBox::clicked, box_, [write = std::move(write)](bool on) { write(on); });
    show();
}

void OptionBox::show() const
{
    const bool on = read_();
    if (box_->isChecked() != on)
        box_->setChecked(on);
}

} // namespace vantile::settings
