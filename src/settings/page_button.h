#pragma once

#include "settings/preference_page.h"
#include "ui/clickable_row.h"

namespace vantile::ui {
class OneLineLabel;
class SymbolView;
}

namespace vantile::settings {

// A page button of the sidebar, checked (for accessibility) while its page is shown.
class PageButton final : public ui::ClickableRow {
    Q_OBJECT

public:
    PageButton(PreferencePage page, QWidget* parent = nullptr);
    PreferencePage page() const { return page_; }
    bool selected() const { return isChecked(); }
    void setSelected(bool on);

protected:
    void paintBackground(QPainter& painter) override;
    QColor focusRingColor() const override;
    // The shown page decides what is selected, not the click.
    void nextCheckState() override { }

private:
    PreferencePage page_;
    ui::SymbolView* symbol_ = nullptr;
    ui::OneLineLabel* title_ = nullptr;
};

} // namespace vantile::settings
