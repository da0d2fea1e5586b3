/*
 * Builds the menu panel: a scrolled list of per-display sections, rows for displays disconnected
 * in software, a placeholder and a Tools block, above a footer of buttons. The widgets are built
 * once. After that, every state or options signal schedules one coalesced refresh. refresh
 * reconciles sections and disconnected rows by display id: it reuses existing widgets, creates
 * missing ones and defers deletion of those that are gone. It then updates the placeholder, tools
 * and footer and reports the list height plus the footer height through the measured callback. The
 * keyboard order is worked out from widget positions each time it is needed.
 */
#include "menu/quick_panel.h"

#include "menu/footer_button.h"
#include "menu/menu_rows.h"
#include "menu/mini_switch.h"
#include "menu/quick_screen.h"
#include "menu/tools_header.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/button_accessibility.h"
#include "ui/clickable_row.h"
#include "ui/plain_text.h"
#include "ui/rounded_fill.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"

#include <QCoreApplication>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantile {

// A display disconnected in software: its switch always reads off; turning it on reconnects.
struct QuickPanel::DisconnectedRow {
    // Matches RestorableScreen::id; syncDisconnected finds the row to reuse by this value.
    DisplayID id = 0;
    QWidget* row = nullptr;
    ui::SymbolView* icon = nullptr;
    ui::OneLineLabel* name = nullptr;
    MiniSwitch* toggle = nullptr;
    // Set on every update: reconnects the display as last published.
    std::shared_ptr<std::function<void()>> reconnect = std::make_shared<std::function<void()>>();
};

QuickPanel::~QuickPanel() = default;

QuickPanel::QuickPanel(OvraState& ovra, OvraOptions& options, std::function<void(double)> measured,
                       std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , ovra_(ovra)
    , options_(options)
    , measured_(std::move(measured))
    , closeAction_(std::move(close))
    , update_(this, [this] { refresh(); })
{
    setFont(ui::systemFont(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    // The keyboard goes to the controls in the list, never to the scrolled area itself.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // The list keeps its own height at the top of the scrolled area; it never stretches.
    auto* scrolled = new QWidget;
    scrolled->setAutoFillBackground(false);
    auto* top = new QVBoxLayout(scrolled);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    list_ = new QWidget(scrolled);
    // A fixed vertical policy makes the list exactly its size hint tall, which is the height
    // measure reports.
    list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    listColumn_ = new QVBoxLayout(list_);
    listColumn_->setContentsMargins(4, 4, 4, 2);
    listColumn_->setSpacing(2);
    top->addWidget(list_);
    // The stretch under the list keeps it at the top when the viewport is taller.
    top->addStretch(1);
    scroll_->setWidget(scrolled);
    column->addWidget(scroll_, 1);

    // Added first, so it ends up below the sections and disconnected rows, which are inserted at
    // indices ahead of it.
    placeholder_ = new QLabel(QStringLiteral("Waiting for displays…"), list_);
    placeholder_->setTextFormat(Qt::PlainText);
    // The style's left layout margin is used as padding on all four sides.
    const int pad = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    placeholder_->setContentsMargins(pad, pad, pad, pad);
    placeholder_->setAlignment(Qt::AlignCenter);
    QPalette secondary = placeholder_->palette();
    secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette()));
    placeholder_->setPalette(secondary);
    placeholder_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    listColumn_->addWidget(placeholder_);

    buildTools();
    buildFooter(column);

    // Every source of change only schedules a refresh, so several signals in one turn produce a
    // single rebuild.
    connect(&ovra_, &OvraState::changed, this, &QuickPanel::scheduleRefresh);
    connect(&options_, &OvraOptions::brightnessChanged, this, &QuickPanel::scheduleRefresh);
    connect(&options_, &OvraOptions::resolutionChanged, this, &QuickPanel::scheduleRefresh);
    connect(&options_, &OvraOptions::hardwareChanged, this, &QuickPanel::scheduleRefresh);
    connect(&options_, &OvraOptions::pinMenuChanged, this, &QuickPanel::scheduleRefresh);
    // Run once right away so the list exists and its height is reported before the event loop
    // first turns.
    refresh();
}

void QuickPanel::buildTools()
{
    toolsHeader_ = new ToolsHeader(list_);
    toolsHeader_->setFixedHeight(30);
    toolsHeader_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolsHeader_->setAccessibleName(tr("Tools"));
    // The expanded state this role announces is set in refreshTools.
    ui::setAccessibleRole(toolsHeader_, ui::ButtonRole::Disclosure);
    auto* row = new QHBoxLayout(toolsHeader_);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(9);
    auto* icon = new ui::SymbolView(QStringLiteral("ellipsis.circle.fill"), toolsHeader_);
    icon->setSymbolSize(13);
    icon->setFixedSize(14, 14);
    icon->setTint(ui::labelColor(ui::Label::Secondary, palette()));
    row->addWidget(icon);
    auto* title = new ui::OneLineLabel(QStringLiteral("Tools"), toolsHeader_);
    title->setFont(ui::systemFont(13));
    row->addWidget(title);
    row->addStretch(1);
    toolsChevron_ = new ui::SymbolView(QStringLiteral("chevron.down"), toolsHeader_);
    toolsChevron_->setSymbolSize(9);
    toolsChevron_->setFixedSize(11, 11);
    row->addWidget(toolsChevron_);
    // The header only flips the flag in the state; refreshTools reads it back to set the chevron
    // and show or hide the rows.
    connect(toolsHeader_, &QAbstractButton::clicked, this, [this] { ovra_.setToolsExpanded(!ovra_.toolsExpanded()); });
    listColumn_->addWidget(toolsHeader_);

    OvraState* ovra = &ovra_;
    // Rows are appended in order, and refreshTools treats the last one added as Stop All Streams.
    auto add = [this](const QString& title, const QString& symbol, std::function<void()> action) {
        auto* row = new MenuAction(title, symbol, QString(), std::move(action), list_);
        listColumn_->addWidget(row);
        toolRows_.push_back(row);
    };
    add(QStringLiteral("Displays and Virtual Screens"), QStringLiteral("display.2"), [ovra] {
        // Always the overview, whatever the settings window showed last.
        ovra->setSettingsTarget(std::nullopt);
        // These callbacks on the state are checked before use, so an unset one makes the row do
        // nothing.
        if (ovra->showSettings)
            ovra->showSettings();
    });
    add(QStringLiteral("Create Virtual Screen…"), QStringLiteral("plus.rectangle.on.rectangle"), [ovra] {
        if (ovra->showNewScreen)
            ovra->showNewScreen();
    });
    add(QStringLiteral("Redetect Displays"), QStringLiteral("arrow.clockwise"), [ovra] { ovra->reload(); });
    add(QStringLiteral("Stop All Streams"), QStringLiteral("stop.circle"), [ovra] { ovra->stopAllStreams(); });
}

void QuickPanel::buildFooter(QVBoxLayout* column)
{
    auto* footer = new QWidget(this);
    footer_ = footer;
    // measure adds this same fixed height to the list height it reports.
    footer->setFixedHeight(kFooterHeight);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    OvraState* ovra = &ovra_;

    // Visible only while a countdown runs; refreshFooter sets its text.
    review_ = new QPushButton(footer);
    review_->setFlat(true);
    review_->setFont(ui::textFont(ui::TextStyle::Caption));
    review_->setFocusPolicy(Qt::TabFocus);
    connect(review_, &QPushButton::clicked, this, [ovra] {
        if (ovra->presentPreview)
            ovra->presentPreview();
    });
    row->addWidget(review_);

    warning_ = new QToolButton(footer);
    warning_->setAutoRaise(true);
    warning_->setIcon(ui::Symbols::icon(QStringLiteral("exclamationmark.triangle"),
                                        ui::labelColor(ui::Label::Primary, palette())));
    warning_->setIconSize(QSize(13, 13));
    warning_->setFocusPolicy(Qt::TabFocus);
    connect(warning_, &QToolButton::clicked, this, [ovra] {
        // The notice is read again at click time, not taken from the last refresh.
        const std::optional<QString> notice = ovra->notice();
        if (notice && ovra->showMessage)
            ovra->showMessage(*notice);
    });
    row->addWidget(warning_);
    row->addStretch(1);

    settings_ = new FooterButton(tr("Settings"), QStringLiteral("gearshape"), [ovra] {
        if (ovra->showSettings)
            ovra->showSettings();
    }, footer);
    row->addWidget(settings_);

    more_ = new QToolButton(footer);
    more_->setAutoRaise(true);
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setIcon(ui::Symbols::icon(QStringLiteral("ellipsis"), ui::labelColor(ui::Label::Primary, palette())));
    more_->setIconSize(QSize(14, 14));
    more_->setFixedSize(20, 20);
    more_->setToolTip(tr("More options"));
    more_->setAccessibleName(tr("More options"));
    // Borderless: only the symbol, pressed, hovered or not; the style's raised frame otherwise
    // stays after the menu closes, while the pointer is still taken to be over the button.
    more_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"
                                        "QToolButton::menu-indicator { image: none; width: 0px; }"));
    more_->setFocusPolicy(Qt::TabFocus);
    auto* menu = new QMenu(more_);
    keepOpen_ = menu->addAction(tr("Keep Menu Open"));
    keepOpen_->setCheckable(true);
    // refreshFooter sets the check from the options, which emits toggled; the comparison stops
    // that from writing the same value back.
    connect(keepOpen_, &QAction::toggled, this, [this](bool on) {
        if (options_.pinMenu() != on)
            options_.setPinMenu(on);
    });
    connect(menu->addAction(tr("Create Virtual Screen…")), &QAction::triggered, this, [ovra] {
        if (ovra->showNewScreen)
            ovra->showNewScreen();
    });
    menu->addSeparator();
    // The application's own quit: the shell runs its termination steps on the way out.
    connect(menu->addAction(tr("Quit Vantile")), &QAction::triggered, qApp, [] { QCoreApplication::exit(0); },
            Qt::QueuedConnection);
    more_->setMenu(menu);
    row->addWidget(more_);

    closeButton_ = new FooterButton(tr("Close menu"), QStringLiteral("xmark"), [this] {
        if (closeAction_)
            closeAction_();
    }, footer);
    row->addWidget(closeButton_);
    column->addWidget(footer);
}

std::vector<QuickScreen*> QuickPanel::sections() const
{
    // Returns a copy, in the order of ovra_.displays().
    return sections_;
}

QuickScreen* QuickPanel::section(DisplayID id) const
{
    // Linear search; returns nullptr when no section shows that id.
    for (QuickScreen* s : sections_)
        if (s->screen().id == id)
            return s;
    return nullptr;
}

void QuickPanel::scheduleRefresh()
{
    update_.request();
}

void QuickPanel::refreshNow()
{
    // Does nothing when no update is pending, so calling it twice in a row costs nothing.
    if (update_.pending())
        refresh();
}

void QuickPanel::refresh()
{
    // Sections come first because syncDisconnected places its rows at sections_.size(); measure
    // comes last so it sees every visibility change.
    syncSections();
    syncDisconnected();
    // The placeholder shows only when there is neither a display nor a disconnected screen.
    placeholder_->setVisible(ovra_.displays().empty() && ovra_.disconnected().empty());
    refreshTools();
    refreshFooter();
    measure();
}

void QuickPanel::syncSections()
{
    // Example: with sections [A, B] and displays [B, C], B is reused, C is created and A is
    // removed; because the order [B, C] differs, both are reinserted at indices 0 and 1.
    std::vector<QuickScreen*> order;
    std::vector<QuickScreen*> old = sections_;
    for (const OvraDisplay& d : ovra_.displays()) {
        auto found = std::find_if(old.begin(), old.end(), [&d](QuickScreen* s) { return s->screen().id == d.id; });
        QuickScreen* s = nullptr;
        if (found != old.end()) {
            s = *found;
            // Taking a match out of old means a section can be claimed only once, and whatever is
            // left in old is removed below.
            old.erase(found);
        } else {
            s = new QuickScreen(ovra_, options_, list_);
            // A new section's own height changes trigger a fresh measure without a full refresh.
            connect(s, &QuickScreen::heightChanged, this, &QuickPanel::measure);
        }
        // Every section, reused or new, is rendered from the current display.
        s->render(d);
        order.push_back(s);
    }
    for (QuickScreen* gone : old) {
        listColumn_->removeWidget(gone);
        gone->hide();
        // Later: a press inside the section may be what removed it.
        gone->deleteLater();
    }
    // Reordering happens only when the order changed. All sections are taken out and reinserted at
    // the top, so they stay above the disconnected rows and the placeholder.
    if (order != sections_) {
        for (QuickScreen* s : order)
            listColumn_->removeWidget(s);
        int at = 0;
        for (QuickScreen* s : order) {
            listColumn_->insertWidget(at++, s);
            // Widgets added to a list that is already shown stay hidden until they are shown
            // explicitly.
            s->setVisible(true);
        }
    }
    sections_ = std::move(order);
}

void QuickPanel::syncDisconnected()
{
    // Same reconciliation keyed by id. Moving a row out leaves a null entry in disconnected_,
    // which the cleanup loop below skips.
    std::vector<std::unique_ptr<DisconnectedRow>> kept;
    for (const RestorableScreen& screen : ovra_.disconnected()) {
        auto found = std::find_if(disconnected_.begin(), disconnected_.end(),
                                  [&screen](const std::unique_ptr<DisconnectedRow>& r) { return r && r->id == screen.id; });
        std::unique_ptr<DisconnectedRow> r;
        if (found != disconnected_.end()) {
            r = std::move(*found);
        } else {
            r = std::make_unique<DisconnectedRow>();
            r->id = screen.id;
            r->row = new ui::RoundedFill(list_, ui::labelOpacity(ui::Label::Quaternary));
            r->row->setFixedHeight(32);
            auto* line = new QHBoxLayout(r->row);
            line->setContentsMargins(10, 0, 10, 0);
            r->icon = new ui::SymbolView(QString(), r->row);
            r->icon->setSymbolSize(14);
            r->icon->setFixedSize(17, 17);
            line->addWidget(r->icon);
            r->name = new ui::OneLineLabel(QString(), r->row);
            r->name->setFont(ui::systemFont(13));
            r->name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            line->addWidget(r->name, 1);
            r->toggle = new MiniSwitch(r->row);
            // The row is the connection's context, so the connection ends when the row is deleted.
            connect(r->toggle, &QAbstractButton::toggled, r->row,
                    [toggle = r->toggle, reconnect = r->reconnect](bool on) {
                        if (!on)
                            return;
                        {
                            // The switch is set back off with its signals blocked, so it reads off
                            // again without firing toggled a second time.
                            const QSignalBlocker quiet(toggle);
                            toggle->setChecked(false);
                        }
                        // The closure is copied before the call, so reassigning or clearing
                        // *reconnect while it runs leaves the running copy intact.
                        const std::function<void()> act = *reconnect;
                        if (act)
                            act();
                    });
            line->addWidget(r->toggle);
        }
        // Icon, name and accessible name are set on every pass, for kept rows as well as new ones.
        r->icon->setSymbol(screen.builtIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"));
        r->name->setText(screen.name);
        r->toggle->setAccessibleName(tr("Reconnect %1").arg(screen.name));
        OvraState* ovra = &ovra_;
        *r->reconnect = [ovra, screen] { ovra->reconnect(screen); };
        kept.push_back(std::move(r));
    }
    for (const std::unique_ptr<DisconnectedRow>& gone : disconnected_) {
        if (!gone)
            continue;
        listColumn_->removeWidget(gone->row);
        gone->row->hide();
        *gone->reconnect = nullptr;
        gone->row->deleteLater();
    }
    disconnected_ = std::move(kept);
    // After the sections, before the placeholder.
    for (const std::unique_ptr<DisconnectedRow>& r : disconnected_)
        listColumn_->removeWidget(r->row);
    // Example: with two sections and one disconnected row, the row goes at index 2, just ahead of
    // the placeholder.
    int at = int(sections_.size());
    for (const std::unique_ptr<DisconnectedRow>& r : disconnected_) {
        listColumn_->insertWidget(at++, r->row);
        r->row->setVisible(true);
    }
}

std::vector<MiniSwitch*> QuickPanel::reconnectSwitches() const
{
    std::vector<MiniSwitch*> out;
    // Same order as ovra_.disconnected().
    for (const std::unique_ptr<DisconnectedRow>& r : disconnected_)
        out.push_back(r->toggle);
    return out;
}

void QuickPanel::refreshTools()
{
    const bool open = ovra_.toolsExpanded();
    toolsChevron_->setSymbol(open ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    ui::setExpanded(toolsHeader_, open);
    for (MenuAction* row : toolRows_)
        row->setVisible(open);
    // Only while a stream is open.
    toolRows_.back()->setVisible(open && ovra_.isStreaming());
}

void QuickPanel::refreshFooter()
{
    const std::optional<int> countdown = ovra_.countdown();
    const std::optional<QString> notice = ovra_.notice();
    review_->setVisible(countdown.has_value());
    if (countdown)
        review_->setText(tr("Review change (%1s)").arg(*countdown));
    // While a preview runs, the review button takes the place of the warning.
    warning_->setVisible(!countdown && notice.has_value());
    warning_->setToolTip(notice ? ui::plainToolTip(*notice) : QString());
    // The symbol says nothing to a screen reader; the notice it shows is its name.
    warning_->setAccessibleName(notice ? *notice : QString());
    // Setting the check here emits toggled when it changes; the handler in buildFooter ignores
    // values that already match the options.
    keepOpen_->setChecked(options_.pinMenu());
}

void QuickPanel::measure()
{
    // The layout is forced first so the size hint reflects this refresh rather than the last one.
    fitList();
    const double height = list_->sizeHint().height();
    // The callback runs only when the height differs from the last reported one. Example: a list
    // 300 high is reported as 332, which is 300 plus the 32 footer.
    if (height == listHeight_)
        return;
    listHeight_ = height;
    if (measured_)
        measured_(std::ceil(height) + kFooterHeight);
}

std::vector<QWidget*> QuickPanel::keyboardChain() const
{
    // A control's place is the centre of its row, then its left edge: a header's switch sits
    // beside the header's button, and every row lies below the one before.
    auto placed = [this](QWidget* root) {
        std::vector<std::pair<QPoint, QWidget*>> found;
        // findChildren searches every descendant. A control counts only if it takes Tab focus, is
        // enabled, and would be visible once the panel is.
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(const_cast<QuickPanel*>(this)))
                continue;
            // The key point is the control's left edge at half its height, in root coordinates.
            const QPoint at = w->mapTo(root, QPoint(0, w->height() / 2));
            found.emplace_back(at, w);
        }
        // A stable sort by height keeps same-height controls in child order before the row pass.
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first.y() < b.first.y(); });
        // Controls whose centres lie within a few pixels share a row, read from the left.
        constexpr int kSameRow = 4;
        for (auto row = found.begin(); row != found.end();) {
            // A row runs from its first control to the last one no more than 4 px lower. For
            // example, centres at 10, 12, 14 and 20 give one row of three, and the next row starts
            // at 20.
            auto end = std::find_if(row, found.end(), [&](const auto& c) { return c.first.y() - row->first.y() > kSameRow; });
            std::stable_sort(row, end, [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
            row = end;
        }
        return found;
    };
    std::vector<QWidget*> chain;
    for (const auto& [at, w] : placed(list_))
        chain.push_back(w);
    auto footer = placed(footer_);
    // The footer is a single row, so its controls are ordered only by x.
    std::stable_sort(footer.begin(), footer.end(), [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
    for (const auto& [at, w] : footer)
        chain.push_back(w);
    return chain;
}

void QuickPanel::focusFirst()
{
    const std::vector<QWidget*> chain = keyboardChain();
    // No ring yet: the pointer may have opened the panel; the first key press shows it.
    if (!chain.empty())
        chain.front()->setFocus(Qt::OtherFocusReason);
}

bool QuickPanel::focusNextPrevChild(bool next)
{
    const std::vector<QWidget*> chain = keyboardChain();
    // Returning false with no controls leaves focus movement to Qt.
    if (chain.empty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    const auto at = std::find(chain.begin(), chain.end(), focus);
    std::size_t to = 0;
    // When focus lies outside the chain, next goes to the first control and previous to the last.
    if (at == chain.end())
        to = next ? 0 : chain.size() - 1;
    else {
        const std::size_t i = std::size_t(at - chain.begin());
        // The index wraps around: in a chain of 5, next from 4 gives 0, and previous from 0 gives
        // 4.
        to = next ? (i + 1) % chain.size() : (i + chain.size() - 1) % chain.size();
    }
    QWidget* target = chain[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    if (list_->isAncestorOf(target))
        scroll_->ensureWidgetVisible(target, 0, 4);
    return true;
}

void QuickPanel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        if (closeAction_)
            closeAction_();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only a button inside this panel is pressed; otherwise Enter goes to the base handler.
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            auto* tool = qobject_cast<QToolButton*>(button);
            // A tool button with a menu, like More options, opens the menu instead of clicking.
            if (tool && tool->menu())
                tool->showMenu();
            else
                button->click();
            return;
        }
        break;
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Down:
    case Qt::Key_Right:
        // What a control does not take for itself moves the focus.
        focusNextPrevChild(event->key() == Qt::Key_Down || event->key() == Qt::Key_Right);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

// Qt lays out a hidden window only when it is shown, and a visible one a turn later; the
// height is wanted now, so every cached size in the list is dropped, innermost first.
static void dropCachedSizes(QWidget* widget)
{
    // Hidden children are skipped. Children are handled before their parent, so each layout is
    // invalidated after the ones inside it.
    for (QObject* child : widget->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isHidden())
            dropCachedSizes(static_cast<QWidget*>(child));
    if (widget->layout())
        widget->layout()->invalidate();
    widget->updateGeometry();
}

void QuickPanel::fitList()
{
    dropCachedSizes(list_);
    // activate recomputes the list's layout right away instead of on a later turn.
    listColumn_->activate();
}

} // namespace vantile
