#pragma once

#include "ui/clickable_row.h"

namespace vantile {

// The menu panel's Tools header: a rounded, faint button.
class ToolsHeader final : public ui::ClickableRow {
public:
    explicit ToolsHeader(QWidget* parent) : ui::ClickableRow(parent) { }

protected:
    void paintBackground(QPainter& p) override;
};

} // namespace vantile
