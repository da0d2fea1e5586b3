#pragma once

#include "menu/item_row.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QVBoxLayout;

namespace vantile {

// One choice row as a section wants it; the key names the row across updates (a mode, an
// angle, a display, an input).
struct ItemSpec {
    QString key;
    QString title;
    bool checked = false;
    QString symbol;
    std::function<void()> action;
};

// A column of choice rows kept in step with a list of specs: rows are updated in place by key,
// new ones are made, and rows no longer wanted are hidden at once and deleted later.
class ItemList final : public QWidget {
    Q_OBJECT

public:
    explicit ItemList(QWidget* parent = nullptr);

    void sync(const std::vector<ItemSpec>& specs);
    // In shown order.
    std::vector<ItemRow*> rows() const { return order_; }
    ItemRow* row(const QString& key) const;

private:
    QVBoxLayout* column_ = nullptr;
    std::map<QString, ItemRow*> byKey_;
    std::vector<ItemRow*> order_;
};

} // namespace vantile
