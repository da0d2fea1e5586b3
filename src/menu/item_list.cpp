/*
 * Keeps a vertical column of ItemRows in step with a spec list by key. sync reuses rows whose key
 * remains, creates missing ones, and hides and schedules deletion of the rest. It re-adds every
 * row in order only when the order or membership changed.
 */
#include "menu/item_list.h"

#include <QVBoxLayout>

namespace vantile {

ItemList::ItemList(QWidget* parent) : QWidget(parent)
{
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

ItemRow* ItemList::row(const QString& key) const
{
    auto it = byKey_.find(key);
    return it == byKey_.end() ? nullptr : it->second;
}

void ItemList::sync(const std::vector<ItemSpec>& specs)
{
    std::vector<ItemRow*> order;
    std::map<QString, ItemRow*> byKey;
    for (const ItemSpec& item : specs) {
        // With a duplicate key, the first spec wins.
        if (byKey.count(item.key))
            continue; // a key shows once
        ItemRow* r = row(item.key);
        if (r)
            r->set(item.title, item.checked, item.symbol, item.action);
        else
            r = new ItemRow(item.title, item.checked, item.symbol, item.action, this);
        byKey.emplace(item.key, r);
        order.push_back(r);
    }
    for (const auto& [key, r] : byKey_) {
        if (byKey.count(key))
            continue;
        column_->removeWidget(r);
        r->hide();
        // Later: the row may be the one whose press led here.
        r->deleteLater();
    }
    // Removing all kept rows first, then adding them, puts them in spec order.
    if (order != order_) {
        for (ItemRow* r : order)
            column_->removeWidget(r);
        for (ItemRow* r : order) {
            column_->addWidget(r);
            r->setVisible(true);
        }
    }
    // Replaced last, so row() still saw the old map while reusing rows above.
    byKey_ = std::move(byKey);
    order_ = std::move(order);
}

} // namespace vantile
