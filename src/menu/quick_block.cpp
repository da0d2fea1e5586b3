/*
 * Builds the expanded block's column and indexes it. Each add call creates or takes a widget,
 * appends it to the column in call order, and records it by row number or section for the lookups.
 * Section rows route their press to the shared callback with their section, while action rows
 * start with no action. Content boxes start hidden, and lookups return null for anything never
 * added.
 */
#include "menu/quick_block.h"

#include "menu/item_list.h"
#include "menu/menu_rows.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vantile {

QuickBlock::QuickBlock(QWidget* wrap, QVBoxLayout* column, std::function<void(QuickSection)> press)
    : wrap_(wrap), column_(column), press_(std::move(press))
{
}

MenuAction* QuickBlock::addSectionRow(Row number, QuickSection section, const QString& title, const QString& symbol)
{
    // The lambda copies press_ and the section, so the row's action does not refer back to this
    // object.
    auto* row = new MenuAction(title, symbol, QStringLiteral("chevron.right"), [press = press_, section] { press(section); },
                               wrap_);
    column_->addWidget(row);
    // Reusing a number or section replaces the map entry, while the earlier widget stays in the
    // column.
    rows_[number] = row;
    sectionRows_[section] = number;
    return row;
}

MenuAction* QuickBlock::addActionRow(Row number, const QString& title, const QString& symbol)
{
    auto* row = new MenuAction(title, symbol, QString(), {}, wrap_);
    column_->addWidget(row);
    rows_[number] = row;
    return row;
}

ItemList* QuickBlock::addItems(QuickSection section, int leading, int trailing)
{
    auto* box = new QWidget(wrap_);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(leading, 0, trailing, 0);
    inner->setSpacing(0);
    auto* list = new ItemList(box);
    inner->addWidget(list);
    column_->addWidget(box);
    box->setVisible(false);
    contents_[section] = box;
    items_[section] = list;
    return list;
}

void QuickBlock::addContent(QuickSection section, QWidget* box)
{
    column_->addWidget(box);
    box->setVisible(false);
    contents_[section] = box;
}

MenuAction* QuickBlock::row(Row number) const
{
    auto it = rows_.find(number);
    return it == rows_.end() ? nullptr : it->second;
}

QWidget* QuickBlock::content(QuickSection section) const
{
    auto it = contents_.find(section);
    return it == contents_.end() ? nullptr : it->second;
}

ItemList* QuickBlock::items(QuickSection section) const
{
    auto it = items_.find(section);
    return it == items_.end() ? nullptr : it->second;
}

} // namespace vantile
