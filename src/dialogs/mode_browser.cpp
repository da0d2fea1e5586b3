/*
 * Shows the modes of one display, looked up by key in the state at every render, in a stacked
 * layout that switches to a disconnected message while the key is not listed. Published state
 * changes reach render through update_, while typing, segment clicks and showing call render
 * directly. render filters the modes, rebuilds the rows only when the filtered vector differs from
 * rows_, then refreshes the marks, the list's selection from selected_, the empty page, the count
 * and the preview button. selected_ holds the selection, and rendering_ keeps render's own list
 * changes from overwriting it.
 */
#include "dialogs/mode_browser.h"

#include "dialogs/mode_browser_row.h"
#include "state/ovra_state.h"
#include "ui/button_accessibility.h"
#include "ui/rounded_fill.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantile {

namespace {

// Item data role that holds each row's mode id; rows are found by this id, never by position, in
// rowIds, starButton, rowMarkedCurrent, render and selectionChanged.
constexpr int kIdRole = Qt::UserRole + 1;

// Sets both WindowText and Text, so plain labels and text-role widgets alike draw in the secondary
// colour derived from the widget's own palette.
void setSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, widget->palette()));
    palette.setColor(QPalette::Text, ui::labelColor(ui::Label::Secondary, widget->palette()));
    widget->setPalette(palette);
}

} // namespace

ModeBrowser::ModeBrowser(OvraState& ovra, QString screenKey, std::function<void()> close, QWidget* parent)
    : QWidget(parent), ovra_(&ovra), screenKey_(std::move(screenKey)), close_(std::move(close)), update_(this, [this] { render(); })
{
    // Page 0 is the content and page 1 the disconnected message; render picks between them and
    // showsDisplay compares the current page with content_.
    pages_ = new QStackedLayout(this);
    pages_->addWidget(buildContent());
    disconnected_ = ui::messagePage(tr("This display disconnected."), this);
    pages_->addWidget(disconnected_);

    // A published change only requests an update, and render runs later through update_ instead of
    // once per signal.
    connect(&ovra, &OvraState::changed, this, [this] { update_.request(); });
    // The widget is not visible yet, so this render leaves onScreen_ false and the selection is
    // seeded only by a later render after showing.
    render();
}

QWidget* ModeBrowser::buildContent()
{
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    name_ = new QLabel(content_);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(ui::systemFont(17, QFont::Bold));
    column->addWidget(name_);

    column->addWidget(buildSearch());
    column->addWidget(buildSegments());
    column->addWidget(buildList(), 1);
    column->addLayout(buildFooter());
    return content_;
}

QWidget* ModeBrowser::buildSearch()
{
    // The search row: a rounded field of the faintest label colour behind the symbol and the text.
    auto* search = new ui::RoundedFill(content_, ui::labelOpacity(ui::Label::Quaternary));
    auto* searchRow = new QHBoxLayout(search);
    searchRow->setContentsMargins(7, 7, 7, 7);
    searchRow->setSpacing(6);
    auto* glass = new ui::SymbolView(QStringLiteral("magnifyingglass"), search);
    glass->setSymbolSize(13);
    glass->setFixedSize(16, 16);
    glass->setTint(ui::labelColor(ui::Label::Secondary, palette()));
    searchRow->addWidget(glass);
    query_ = new QLineEdit(search);
    query_->setFrame(false);
    query_->setPlaceholderText(tr("Filter by resolution or refresh rate"));
    query_->setAccessibleName(query_->placeholderText());
    query_->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette clear = query_->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    query_->setPalette(clear);
    searchRow->addWidget(query_, 1);
    // The text is copied to queryText_ because shownModes reads that field, and it renders at once
    // instead of waiting for update_.
    connect(query_, &QLineEdit::textChanged, this, [this](const QString& text) {
        queryText_ = text;
        render();
    });
    return search;
}

QWidget* ModeBrowser::buildSegments()
{
    auto* picker = new QWidget(content_);
    picker->setAccessibleName(tr("Display modes"));
    auto* segmentsRow = new QHBoxLayout(picker);
    segmentsRow->setContentsMargins(0, 0, 0, 0);
    segmentsRow->setSpacing(0);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    // Each button's group id is its Filter value, so idClicked hands setFilter a Filter and
    // segment(filter) finds the button by it.
    const std::pair<Filter, QString> segmentTitles[] = {{AllModes, tr("All modes")}, {HiDPI, tr("HiDPI")}, {Favorites, tr("Favorites")}};
    for (const auto& [value, title] : segmentTitles) {
        auto* button = new QPushButton(title, picker);
        ui::setAccessibleRole(button, ui::ButtonRole::Selector);
        button->setCheckable(true);
        button->setChecked(value == filter_);
        button->setFocusPolicy(Qt::TabFocus);
        segments_->addButton(button, value);
        segmentsRow->addWidget(button, 1);
    }
    connect(segments_, &QButtonGroup::idClicked, this, [this](int id) { setFilter(id); });
    return picker;
}

QWidget* ModeBrowser::buildList()
{
    listPages_ = new QStackedWidget(content_);
    list_ = new QListWidget(listPages_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAlternatingRowColors(true);
    list_->setFrameShape(QFrame::StyledPanel);
    list_->setUniformItemSizes(true);
    listPages_->addWidget(list_);
    empty_ = new QLabel(listPages_);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setFont(ui::systemFont(13));
    setSecondary(empty_);
    listPages_->addWidget(empty_);
    // Selection changes that render itself causes are ignored in selectionChanged through
    // rendering_.
    connect(list_, &QListWidget::itemSelectionChanged, this, &ModeBrowser::selectionChanged);
    return listPages_;
}

QHBoxLayout* ModeBrowser::buildFooter()
{
    auto* footer = new QHBoxLayout;
    count_ = new QLabel(content_);
    count_->setFont(ui::textFont(ui::TextStyle::Caption));
    setSecondary(count_);
    footer->addWidget(count_);
    footer->addStretch(1);
    closeButton_ = new QPushButton(tr("Close"), content_);
    preview_ = new QPushButton(tr("Preview Mode"), content_);
    preview_->setDefault(true);
    footer->addWidget(closeButton_);
    footer->addWidget(preview_);

    // With an empty close_ callback the Close button does nothing.
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    connect(preview_, &QPushButton::clicked, this, &ModeBrowser::previewSelected);
    // The shortcuts click the buttons rather than calling the handlers, and a disabled Preview
    // button ignores a click, so Return and Enter do nothing while preview is off.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, closeButton_, &QPushButton::click);
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, preview_, &QPushButton::click);
    }
    return footer;
}

std::vector<OvraMode> ModeBrowser::filtered(const std::vector<OvraMode>& modes, const QString& query, int filter,
                                            const std::function<bool(const OvraMode&)>& isFavorite)
{
    // An ASCII x becomes the multiplication sign and spaces go, so "1920 x 1080" becomes
    // "1920×1080" and is matched case-insensitively against the mode label with its spaces removed
    // too.
    QString needle = query;
    needle.replace(QLatin1Char('x'), QChar(0x00D7));
    needle.remove(QLatin1Char(' '));
    std::vector<OvraMode> kept;
    for (const OvraMode& mode : modes) {
        // A query of only spaces ends up empty and keeps every mode for the text test.
        if (!needle.isEmpty()) {
            QString label = mode.modeLabel();
            label.remove(QLatin1Char(' '));
            if (!label.contains(needle, Qt::CaseInsensitive))
                continue;
        }
        if (filter == HiDPI && !mode.isHiDPI())
            continue;
        // Without a predicate the Favorites segment keeps no mode.
        if (filter == Favorites && !(isFavorite && isFavorite(mode)))
            continue;
        kept.push_back(mode);
    }
    return kept;
}

bool ModeBrowser::isCurrent(const OvraDisplay& display, const OvraMode& mode)
{
    const std::optional<OvraMode>& c = display.current;
    // A display with no current mode marks no row.
    return c && sameMode(*c, mode, kSameRoundedRate);
}

bool ModeBrowser::previewEnabled(const OvraDisplay& display, const std::vector<OvraMode>& shown, std::optional<std::int64_t> selected)
{
    if (!selected)
        return false;
    // Preview needs the selected id among the shown rows and different from the current mode's id;
    // selecting the current mode or a mode hidden by the query disables it. Only ids are compared
    // here, unlike the rounded-rate match of isCurrent.
    const bool listedNow = std::any_of(shown.begin(), shown.end(), [&](const OvraMode& m) { return m.id == *selected; });
    return listedNow && (!display.current || display.current->id != *selected);
}

void ModeBrowser::setFilter(int filter)
{
    // An unknown filter value still becomes filter_, checks no button, and leaves only the text
    // test in filtered.
    filter_ = filter;
    if (QAbstractButton* button = segments_->button(filter))
        button->setChecked(true);
    render();
}

QAbstractButton* ModeBrowser::segment(int filter) const
{
    return segments_->button(filter);
}

bool ModeBrowser::showsDisplay() const
{
    return pages_->currentWidget() == content_;
}

std::vector<std::int64_t> ModeBrowser::rowIds() const
{
    std::vector<std::int64_t> ids;
    for (int i = 0; i < list_->count(); ++i)
        ids.push_back(list_->item(i)->data(kIdRole).toLongLong());
    return ids;
}

// Returns the star of the first row with this id, or null when no row has it or its widget is not
// a ModeBrowserRow.
QAbstractButton* ModeBrowser::starButton(std::int64_t id) const
{
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(kIdRole).toLongLong() == id)
            if (auto* row = dynamic_cast<ModeBrowserRow*>(list_->itemWidget(list_->item(i))))
                return row->star();
    return nullptr;
}

std::vector<OvraMode> ModeBrowser::shownModes(const OvraDisplay& display) const
{
    // The predicate checks its copy of the guarded pointer on every call, so once the state is
    // gone every mode counts as non-favourite.
    const QPointer<OvraState> ovra = ovra_;
    return filtered(display.modes, queryText_, filter_,
                    [&](const OvraMode& mode) { return ovra && ovra->isFavorite(display, mode); });
}

void ModeBrowser::toggleFavorite(const OvraMode& mode)
{
    // Without the listed display or the state the toggle is dropped.
    if (const std::optional<OvraDisplay> display = listed(); display && ovra_)
        ovra_->toggleFavorite(*display, mode);
}

bool ModeBrowser::rowMarkedCurrent(std::int64_t id) const
{
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(kIdRole).toLongLong() == id)
            if (auto* row = dynamic_cast<ModeBrowserRow*>(list_->itemWidget(list_->item(i))))
                return row->current();
    return false;
}

std::optional<OvraDisplay> ModeBrowser::listed() const
{
    // A linear scan by key that returns a copy, so each caller works from the display as it was at
    // that call.
    if (!ovra_)
        return std::nullopt;
    for (const OvraDisplay& d : ovra_->displays())
        if (d.key == screenKey_)
            return d;
    return std::nullopt;
}

void ModeBrowser::showEvent(QShowEvent* event)
{
    // Rendering again once shown lets render see isVisible true and seed the selection from the
    // current mode.
    QWidget::showEvent(event);
    render();
}

void ModeBrowser::render()
{
    const std::optional<OvraDisplay> display = listed();
    if (!display) {
        pages_->setCurrentWidget(disconnected_);
        // Clearing onScreen_ makes a display that comes back reseed the selection on its next
        // visible render.
        onScreen_ = false;
        return;
    }
    pages_->setCurrentWidget(content_);
    name_->setText(display->name);
    if (!onScreen_ && isVisible()) {
        // The selection starts at the current mode each time the browser comes on screen.
        onScreen_ = true;
        // With no current mode the browser starts with nothing selected.
        selected_ = display->current ? std::optional<std::int64_t>(display->current->id) : std::nullopt;
    }

    const std::vector<OvraMode> shown = shownModes(*display);
    // rendering_ covers the list clear in rebuildRows, setCurrentItem and clearSelection below, so
    // their selection signals leave selected_ alone.
    rendering_ = true;
    // A republish with the same shown modes keeps the existing row widgets and only updates their
    // marks.
    if (shown != rows_)
        rebuildRows(*display, shown);
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = dynamic_cast<ModeBrowserRow*>(list_->itemWidget(list_->item(i))))
        {
            // rows_ equals shown here, and rebuildRows added one item per mode in order, so item i
            // matches rows_[i].
            row->setCurrent(isCurrent(*display, rows_[std::size_t(i)]));
            // ovra_ is set here because listed returned a display only when it was.
            row->setFavorite(ovra_->isFavorite(*display, rows_[std::size_t(i)]));
        }
    // The list shows the selection when its row is shown; the selection itself stays.
    QListWidgetItem* selectedItem = nullptr;
    // The loop keeps the last item with the selected id.
    for (int i = 0; i < list_->count() && selected_; ++i)
        if (list_->item(i)->data(kIdRole).toLongLong() == *selected_)
            selectedItem = list_->item(i);
    if (selectedItem) {
        if (!selectedItem->isSelected())
            list_->setCurrentItem(selectedItem, QItemSelectionModel::ClearAndSelect);
    } else if (!list_->selectedItems().isEmpty()) {
        list_->clearSelection();
    }
    rendering_ = false;
    // Rows draw their own selection, so once the guarded block ends the row widgets are repainted
    // from the list's selection.
    paintSelection();

    if (shown.empty()) {
        empty_->setText(filter_ == Favorites ? tr("Star a display mode to save it here.") : tr("No matching display modes."));
        listPages_->setCurrentWidget(empty_);
    } else {
        listPages_->setCurrentWidget(list_);
    }
    // The count is the number of shown modes after filtering, not the display's total.
    count_->setText(QString::number(shown.size()) + tr(" modes"));
    preview_->setEnabled(previewEnabled(*display, shown, selected_));
}

void ModeBrowser::rebuildRows(const OvraDisplay&, const std::vector<OvraMode>& shown)
{
    // The scroll position is saved before clear and set again afterwards, and the scroll bar
    // limits it to the new list's range, so narrowing the filter never leaves it past the end.
    const int scroll = list_->verticalScrollBar()->value();
    list_->clear();
    for (const OvraMode& mode : shown) {
        auto* item = new QListWidgetItem(list_);
        item->setData(kIdRole, QVariant::fromValue<qlonglong>(mode.id));
        item->setData(Qt::AccessibleTextRole, mode.modeLabel());
        // Each star captures its mode by value and toggles through the browser, which looks the
        // display up again when clicked.
        auto* row = new ModeBrowserRow(mode, [this, mode] { toggleFavorite(mode); }, list_);
        // The item height comes from the row's size hint, and the list's uniform item sizes expect
        // every row to share it.
        item->setSizeHint(row->sizeHint());
        list_->setItemWidget(item, row);
    }
    rows_ = shown;
    list_->verticalScrollBar()->setValue(scroll);
}

void ModeBrowser::paintSelection()
{
    for (int i = 0; i < list_->count(); ++i)
        if (auto* row = dynamic_cast<ModeBrowserRow*>(list_->itemWidget(list_->item(i))))
            row->setSelected(list_->item(i)->isSelected());
}

void ModeBrowser::selectionChanged()
{
    if (rendering_)
        return;
    paintSelection();
    const QList<QListWidgetItem*> items = list_->selectedItems();
    if (items.isEmpty())
        selected_.reset();
    else
        selected_ = items.first()->data(kIdRole).toLongLong();
    if (std::optional<OvraDisplay> display = listed())
        preview_->setEnabled(previewEnabled(*display, shownModes(*display), selected_));
}

void ModeBrowser::previewSelected()
{
    const std::optional<OvraDisplay> display = listed();
    if (!display || !selected_ || !ovra_)
        return;
    const std::vector<OvraMode> shown = shownModes(*display);
    // The selected mode is looked up among the shown modes only, so a selection hidden by the
    // query or segment is never previewed.
    for (const OvraMode& mode : shown)
        if (mode.id == *selected_) {
            ovra_->changeMode(*display, mode);
            return;
        }
}

} // namespace vantile
