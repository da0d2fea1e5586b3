#pragma once

#include "ui/clickable_row.h"

#include <QAbstractButton>
#include <QString>

#include <algorithm>
#include <functional>

namespace vantile::ui {
class OneLineLabel;
class SymbolView;
}

namespace vantile {

// A row button of the menu panel: a symbol on a small circle, a one-line title and an optional
// trailing symbol (a section's chevron), highlighted while the pointer is over it.
class MenuAction final : public ui::ClickableRow {
    Q_OBJECT

public:
    MenuAction(QString title, QString icon, QString chevron, std::function<void()> action, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString icon() const { return icon_; }
    QString chevron() const { return chevron_; }
    // Updates in place; a row built without a chevron gets none later.
    void setTitle(const QString& title);
    void setIcon(const QString& icon);
    void setChevron(const QString& chevron);
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    ui::OneLineLabel* titleLabel() const { return label_; }
    ui::SymbolView* chevronView() const { return chevronView_; }

protected:
    void paintBackground(QPainter& painter) override;

private:
    QString title_;
    QString icon_;
    QString chevron_;
    std::function<void()> action_;
    ui::SymbolView* badge_ = nullptr;
    ui::OneLineLabel* label_ = nullptr;
    ui::SymbolView* chevronView_ = nullptr;
};

// How the panel's list reports its height: the default is 0, and several reports in one pass
// keep the largest.
struct MenuHeight {
    static constexpr double defaultValue = 0;
    static double reduce(double value, double next) { return std::max(value, next); }
};

} // namespace vantile
