#pragma once

#include "ui/clickable_row.h"

#include <QString>

namespace vantile::ui {
class OneLineLabel;
class SymbolView;
}

namespace vantile::settings {

// A button of the display selector strip: a large symbol over a one-line title. It is marked
// selected (checked, for accessibility) while its key is the settings target.
class StripButton final : public ui::ClickableRow {
    Q_OBJECT

public:
    explicit StripButton(QWidget* parent = nullptr);
    void setContent(const QString& title, const QString& icon, bool selected);

    QString title() const;
    QString icon() const;

protected:
    // The state decides what is selected, not the click.
    void nextCheckState() override { }

private:
    ui::SymbolView* symbol_ = nullptr;
    ui::OneLineLabel* title_ = nullptr;
};

} // namespace vantile::settings
