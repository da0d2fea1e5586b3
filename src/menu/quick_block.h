#pragma once

#include "display/model.h"
#include "state/display_row.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace vantile {

class ItemList;
class MenuAction;
class OvraState;

// The openable sections of a display's expanded block, in their order.
enum class QuickSection { modes, refresh, mirror, stream, move, rotation, image, ddc, input };

// The fourteen rows of the expanded block, numbered as in their order.
struct QuickRows {
    enum Row {
        DisplayModeRow = 1,
        RefreshRateRow,
        MirrorRow,
        StreamRow,
        PictureInPictureRow,
        MoveRow,
        RotationRow,
        ImageRow,
        DdcRow,
        InputRow,
        HiDPIRow,
        MainDisplayRow,
        HdrRow,
        InformationRow,
    };
};

// What a section of the expanded block renders from: the display as listed now, its row of
// per-display values, the other displays, and the section that is open.
struct QuickFrame {
    const OvraDisplay& screen;
    const DisplayRow& row;
    const std::vector<OvraDisplay>& others;
    // The other displays that mirror none.
    const std::vector<OvraDisplay>& targets;
    std::optional<QuickSection> open;
};

// The expanded block's column: the sections add their rows and contents here, in their order,
// and the view looks them up by number and section.
class QuickBlock {
public:
    using Row = QuickRows::Row;

    // The rows and contents are children of `wrap` and go into `column`; a section row calls
    // `press` with its section.
    QuickBlock(QWidget* wrap, QVBoxLayout* column, std::function<void(QuickSection)> press);

    QWidget* wrap() const { return wrap_; }
    QVBoxLayout* column() const { return column_; }

    MenuAction* addSectionRow(Row number, QuickSection section, const QString& title, const QString& symbol);
    MenuAction* addActionRow(Row number, const QString& title, const QString& symbol);
    // A hidden box with a list of choice rows, indented.
    ItemList* addItems(QuickSection section, int leading, int trailing);
    // Adds a hidden box as the section's content.
    void addContent(QuickSection section, QWidget* box);
    void setItems(QuickSection section, ItemList* list) { items_[section] = list; }

    MenuAction* row(Row number) const;
    QWidget* content(QuickSection section) const;
    ItemList* items(QuickSection section) const;
    const std::map<Row, MenuAction*>& rows() const { return rows_; }
    const std::map<QuickSection, Row>& sectionRows() const { return sectionRows_; }
    const std::map<QuickSection, QWidget*>& contents() const { return contents_; }

private:
    QWidget* wrap_;
    QVBoxLayout* column_;
    std::function<void(QuickSection)> press_;
    std::map<Row, MenuAction*> rows_;
    std::map<QuickSection, Row> sectionRows_;
    std::map<QuickSection, QWidget*> contents_;
    std::map<QuickSection, ItemList*> items_;
};

} // namespace vantile
