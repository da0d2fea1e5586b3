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

// The small round icon button of the panel's footer; its title is only its tool tip and its
// accessible name.
class FooterButton final : public QAbstractButton {
    Q_OBJECT

public:
    FooterButton(QString title, QString symbol, std::function<void()> action, QWidget* parent = nullptr);

    QString symbol() const { return symbol_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    std::function<void()> action_;
};

// How the panel's list reports its height: the default is 0, and several reports in one pass
// keep the largest.
struct MenuHeight {
    static constexpr double defaultValue = 0;
    static double reduce(double value, double next) { return std::max(value, next); }
};

} // namespace vantile
