#pragma once

#include "display/model.h"
#include "ui/coalesced_update.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QStackedWidget;

namespace vantile {

class OvraState;

// Every mode of the display with the given key, filtered by a text and a segment, with the
// current mode marked; "Preview Mode" hands the selected mode to the state's preview. The
// list, the selection, the scroll position and the typed query survive every republish.
class ModeBrowser final : public QWidget {
    Q_OBJECT

public:
    // The segments of the picker, by their values.
    enum Filter { AllModes = 0, HiDPI = 1, Favorites = 2 };

    ModeBrowser(OvraState& ovra, QString screenKey, std::function<void()> close, QWidget* parent = nullptr);

    // The display's modes that the query and the segment keep, in their order; the favourites
    // segment keeps the modes the predicate calls favourite.
    static std::vector<OvraMode> filtered(const std::vector<OvraMode>& modes, const QString& query, int filter,
                                          const std::function<bool(const OvraMode&)>& isFavorite);
    // The mark of a row: the display's current mode has the row's sizes and a rate less than
    // 0.005 Hz away.
    static bool isCurrent(const OvraDisplay& display, const OvraMode& mode);
    static bool previewEnabled(const OvraDisplay& display, const std::vector<OvraMode>& shown, std::optional<std::int64_t> selected);

    std::optional<std::int64_t> selected() const { return selected_; }
    int filter() const { return filter_; }
    void setFilter(int filter);
    bool showsDisplay() const;

    QLineEdit* queryField() const { return query_; }
    QListWidget* list() const { return list_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* countLabel() const { return count_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* disconnectedLabel() const { return disconnected_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* closeButton() const { return closeButton_; }
    QAbstractButton* segment(int filter) const;
    // The mode ids of the rows, top to bottom.
    std::vector<std::int64_t> rowIds() const;
    // Whether the row of the mode carries the current-mode mark.
    bool rowMarkedCurrent(std::int64_t id) const;
    // The row's favourite star, none when the mode has no row.
    QAbstractButton* starButton(std::int64_t id) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One builder per area of the browser, top to bottom.
    QWidget* buildContent();
    QWidget* buildSearch();
    QWidget* buildSegments();
    QWidget* buildList();
    QHBoxLayout* buildFooter();

    std::optional<OvraDisplay> listed() const;
    void render();
    void rebuildRows(const OvraDisplay& display, const std::vector<OvraMode>& shown);
    void selectionChanged();
    void paintSelection();
    void previewSelected();
    std::vector<OvraMode> shownModes(const OvraDisplay& display) const;
    void toggleFavorite(const OvraMode& mode);

    QPointer<OvraState> ovra_;
    QString screenKey_;
    std::function<void()> close_;
    ui::CoalescedUpdate update_;

    QString queryText_;
    int filter_ = AllModes;
    std::optional<std::int64_t> selected_;
    bool onScreen_ = false;
    bool rendering_ = false;
    std::vector<OvraMode> rows_;

    QStackedLayout* pages_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* disconnected_ = nullptr;
    QLabel* name_ = nullptr;
    QLineEdit* query_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    QStackedWidget* listPages_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* preview_ = nullptr;
};

} // namespace vantile
