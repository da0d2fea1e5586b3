#pragma once

#include "ui/clickable_row.h"

#include <QString>

#include <functional>

namespace vantile::ui {
class OneLineLabel;
class SymbolView;
}

namespace vantile {

// The small choice row inside a section: a check mark when marked, else its symbol, else a
// small dot; the title on one line. A marked row still acts when pressed.
class ItemRow final : public ui::ClickableRow {
    Q_OBJECT

public:
    static constexpr int kHeight = 23;
    // The space before the mark.
    static constexpr int kLeading = 8;

    ItemRow(QString title, bool checked, QString symbol, std::function<void()> action, QWidget* parent = nullptr);

    void set(const QString& title, bool checked, const QString& symbol, std::function<void()> action);
    QString title() const { return title_; }
    bool checked() const { return checked_; }
    // The symbol drawn in front of the title.
    QString shownSymbol() const;
    ui::OneLineLabel* titleLabel() const { return label_; }
    ui::SymbolView* mark() const { return mark_; }

private:
    QString title_;
    bool checked_ = false;
    QString symbol_;
    std::function<void()> action_;
    ui::SymbolView* mark_ = nullptr;
    ui::OneLineLabel* label_ = nullptr;
};

} // namespace vantile
