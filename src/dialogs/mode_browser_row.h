#pragma once

#include "display/model.h"

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace vantile {

namespace ui {
class SymbolView;
}

// One row of the mode browser: the current-mode mark, the size, "HiDPI" for a HiDPI mode, the
// rate and the favourite star.
class ModeBrowserRow final : public QWidget {
public:
    ModeBrowserRow(const OvraMode& mode, std::function<void()> star, QWidget* parent);

    void setCurrent(bool current);
    bool current() const { return current_; }
    void setFavorite(bool favorite);
    QToolButton* star() const { return starButton_; }
    // A selected row draws on the selection colour, in the selection's text colour.
    void setSelected(bool selected);

private:
    void paint();

    ui::SymbolView* mark_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* hidpi_ = nullptr;
    QLabel* rate_ = nullptr;
    QToolButton* starButton_ = nullptr;
    std::function<void()> star_;
    bool current_ = false;
    bool selected_ = false;
    bool favorite_ = false;
    bool starDrawn_ = false;
};

} // namespace vantile
