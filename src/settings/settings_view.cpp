/*
 * Builds the settings window: a sidebar of page buttons and a details switch, and beside it a
 * strip of display buttons above a scrolling column that holds every page's widgets, of which only
 * the current page's are shown. Changes of OvraState and of the options are gathered by
 * scheduleRefresh() into one queued refresh(), which updates the strip and the Displays content or
 * the shown page. The settings target in OvraState picks which display's options page replaces the
 * overview, and a real change of it switches back to the Displays page.
 */
#include "settings/settings_view.h"

#include "platform/shell_services.h"
#include "settings/display_options_page.h"
#include "settings/login_item.h"
#include "settings/about_page.h"
#include "settings/application_page.h"
#include "settings/keyboard_page.h"
#include "settings/menu_page.h"
#include "settings/overview_page.h"
#include "settings/pref_group.h"
#include "settings/settings_kit.h"
#include "state/ovra_options.h"
#include "state/ovra_state.h"
#include "ui/alert.h"
#include "ui/button_accessibility.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace vantile::settings {
namespace {

constexpr int kSidebarWidth = 170;
constexpr int kStripHeight = 91;

} // namespace

SettingsView::SettingsView(OvraState& ovra, OvraOptions& options, platform::ShellServices& shell, QWidget* parent)
    : QWidget(parent), ovra_(&ovra), options_(&options), shell_(shell), seenTarget_(ovra.settingsTarget())
{
    // Read once here; afterwards login_ changes only through what applyLoginItem returns.
    login_ = shell_.loginItems().status() == platform::LoginItemStatus::Enabled;

    auto* backdrop = new QHBoxLayout(this);
    backdrop->setContentsMargins(0, 0, 0, 0);
    auto* window = new Backdrop(Backdrop::Window, this);
    backdrop->addWidget(window);
    auto* stack = new QHBoxLayout(window);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(buildSidebar());
    stack->addWidget(divider(Qt::Vertical, window));
    stack->addWidget(buildContent(), 1);

    // Each change of the state or of an option only schedules a refresh, so a burst of signals
    // redraws once.
    connect(&ovra, &OvraState::changed, this, &SettingsView::scheduleRefresh);
    connect(&ovra, &OvraState::settingsTargetChanged, this, &SettingsView::targetWritten);
    for (auto signal : {&OvraOptions::brightnessChanged, &OvraOptions::resolutionChanged, &OvraOptions::hardwareChanged,
                        &OvraOptions::pinMenuChanged, &OvraOptions::dockForSettingsChanged, &OvraOptions::shortcutsChanged,
                        &OvraOptions::detailedChanged})
        connect(&options, signal, this, &SettingsView::scheduleRefresh);

    // Runs last because it needs the buttons, groups and strip built above, and it performs the
    // first refresh.
    setPage(PreferencePage::displays);
}

SettingsView::~SettingsView() = default;

QString SettingsView::versionText()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

QWidget* SettingsView::buildSidebar()
{
    auto* sidebar = new Backdrop(Backdrop::Material, this);
    sidebar->setFixedWidth(kSidebarWidth);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(10, 16, 10, 16);
    column->setSpacing(8);
    for (PreferencePage page : kPreferencePages) {
        auto* button = new PageButton(page, sidebar);
        connect(button, &QAbstractButton::clicked, this, [this, page] { setPage(page); });
        pageButtons_[page] = button;
        column->addWidget(button);
    }
    column->addStretch(1);
    details_ = new SwitchToggle(tr("Show details"), sidebar);
    details_->setChecked(options_->detailed());
    connect(details_, &QAbstractButton::clicked, this, [this](bool on) {
        if (options_)
            options_->setDetailed(on);
    });
    column->addWidget(details_);
    return sidebar;
}

QWidget* SettingsView::buildContent()
{
    auto* pane = new QWidget(this);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stripArea_ = new QScrollArea(pane);
    auto* stripScroll = static_cast<QScrollArea*>(stripArea_);
    stripScroll->setFixedHeight(kStripHeight);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The keyboard goes to the strip's items, and the strip scrolls to the focused one.
    stripScroll->setFocusPolicy(Qt::NoFocus);
    // With the content resized to the area but never below its minimum size, a row too wide to fit
    // overflows and, with both bars off, is reached only by focus scrolling.
    stripScroll->setWidgetResizable(true);
    auto* stripContent = new Backdrop(Backdrop::Material, stripScroll);
    strip_ = new QHBoxLayout(stripContent);
    strip_->setContentsMargins(16, 0, 16, 0);
    strip_->setSpacing(13);
    overviewButton_ = new StripButton(stripContent);
    connect(overviewButton_, &QAbstractButton::clicked, this, [this] {
        // Clearing the target asks for the overview; the strip updates when the state reports the
        // change.
        if (ovra_)
            ovra_->setSettingsTarget(std::nullopt);
    });
    strip_->addWidget(overviewButton_);
    QWidget* stripLine = divider(Qt::Vertical, stripContent);
    stripLine->setFixedHeight(48);
    strip_->addWidget(stripLine);
    // Display buttons are inserted after the line and before this stretch, so the strip reads
    // Overview, line, then the displays.
    strip_->addStretch(1);
    stripScroll->setWidget(stripContent);
    column->addWidget(stripArea_);
    stripDivider_ = divider(Qt::Horizontal, pane);
    column->addWidget(stripDivider_);

    scroll_ = new QScrollArea(pane);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll_);
    page->setAutoFillBackground(false);
    column_ = new QVBoxLayout(page);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(19);

    // The overview is the only Displays widget made here; a display's options page is made on
    // demand in refreshDisplays and placed just after it.
    overview_ = new OverviewPage(*ovra_, page);
    column_->addWidget(overview_);
    connect(overview_, &OverviewPage::forgetRequested, this, &SettingsView::askToForget);

    application_ = new ApplicationPage(*options_, page);
    connect(application_, &ApplicationPage::loginTurned, this, [this](bool on) {
        if (!ovra_)
            return;
        // login_ takes the value applyLoginItem returns rather than the requested one, and the
        // page is redrawn from it at once.
        login_ = applyLoginItem(on, shell_.loginItems(), *ovra_);
        application_->refresh(login_);
    });
    menu_ = new MenuPage(*ovra_, *options_, page);
    keyboard_ = new KeyboardPage(*options_, page);
    // Only the service pointer is captured, so the link callback given to the about page does not
    // refer to this view.
    platform::ShellServices* shell = &shell_;
    about_ = new AboutPage(versionText(), [shell](const QString& url) { shell->openURL(url.toStdString()); }, page);
    // QT_TR_NOOP only marks the titles for translation; tr() translates them when each group is
    // made below.
    const std::pair<PreferencePage, std::pair<const char*, QWidget*>> groups[] = {
        {PreferencePage::application, {QT_TR_NOOP("Application"), application_}},
        {PreferencePage::menu, {QT_TR_NOOP("Customize App Menu Contents"), menu_}},
        {PreferencePage::keyboard, {QT_TR_NOOP("Keyboard Shortcuts"), keyboard_}},
        {PreferencePage::about, {QT_TR_NOOP("About Vantile"), about_}},
    };
    for (const auto& [which, entry] : groups) {
        auto* group = new PrefGroup(tr(entry.first), page);
        group->content()->addWidget(entry.second);
        column_->addWidget(group);
        groups_[which] = group;
    }
    column_->addStretch(1);
    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);
    return pane;
}

void SettingsView::setPage(PreferencePage page)
{
    page_ = page;
    for (auto& [p, button] : pageButtons_)
        button->setSelected(p == page);
    const bool displays = page == PreferencePage::displays;
    stripArea_->setVisible(displays);
    stripDivider_->setVisible(displays);
    for (auto& [p, group] : groups_)
        group->setVisible(p == page);
    // The refresh runs synchronously here, clearing any pending queued one.
    refresh();
}

void SettingsView::askToForget(const VirtualProfile& profile)
{
    // The profile is kept until the alert closes, so the confirm callback acts on it even if the
    // block that asked has been removed.
    removal_ = profile;
    if (alert_)
        alert_->close();
    QPointer<SettingsView> self(this);
    alert_ = ui::Alert::ask(
        this, tr("Forget this virtual screen?"), tr("This removes its saved configuration and disconnects it if active."),
        tr("Forget"),
        [self] {
            if (!self || !self->ovra_ || !self->removal_)
                return;
            OvraState& ovra = *self->ovra_;
            // forgetVirtual gets its own copy, independent of removal_, which the dismiss callback
            // resets.
            const VirtualProfile profile = *self->removal_;
            ovra.forgetVirtual(profile);
        },
        [self] {
            // Dismissed by any means: nothing waits any more.
            if (self)
                self->removal_.reset();
        });
}

void SettingsView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours taken from the palette follow a change of it (a light or dark scheme).
    if (event->type() == QEvent::PaletteChange) {
        // Secondary labels, page button inks and the refreshed views take their colours from the
        // palette when they are set, so each is set again.
        applySecondary(this);
        for (auto& [page, button] : pageButtons_)
            button->setSelected(button->selected());
        scheduleRefresh();
    }
}

void SettingsView::targetWritten()
{
    if (!ovra_)
        return;
    // Every real change of the target shows the Displays page; a write of the same value does not.
    if (ovra_->settingsTarget() == seenTarget_)
        return;
    seenTarget_ = ovra_->settingsTarget();
    if (page_ != PreferencePage::displays)
        setPage(PreferencePage::displays);
}

void SettingsView::scheduleRefresh()
{
    if (refreshPending_)
        return;
    refreshPending_ = true;
    // The refresh runs once the current signal handling returns; if setPage refreshed
    // synchronously in between, the flag is already false and this call does nothing.
    QMetaObject::invokeMethod(this, [this] {
        if (refreshPending_)
            refresh();
    }, Qt::QueuedConnection);
}

void SettingsView::refresh()
{
    refreshPending_ = false;
    if (!ovra_ || !options_)
        return;
    if (details_->isChecked() != options_->detailed())
        details_->setChecked(options_->detailed());
    if (page_ == PreferencePage::displays) {
        refreshStrip();
        refreshDisplays();
    } else {
        // Leaving Displays hides the overview and any options page, which share the column with
        // the other groups.
        if (overview_->isVisible())
            overview_->hide();
        if (options_page_)
            options_page_->hide();
    }
    // Displays was handled above and About is not refreshed.
    switch (page_) {
    case PreferencePage::application:
        application_->refresh(login_);
        break;
    case PreferencePage::menu:
        menu_->refresh();
        break;
    case PreferencePage::keyboard:
        keyboard_->refresh();
        break;
    default:
        break;
    }
}

void SettingsView::refreshStrip()
{
    const std::optional<QString>& target = ovra_->settingsTarget();
    // Overview is selected exactly when no display is targeted.
    overviewButton_->setContent(tr("Overview"), QStringLiteral("list.bullet.circle.fill"), !target.has_value());

    // Buttons are reused by display identifier; those still in old at the end belong to displays
    // no longer listed.
    std::map<DisplayID, QPointer<StripButton>> old;
    for (auto& [id, button] : displayButtons_)
        old[id] = button;
    displayButtons_.clear();
    // After the Overview button, the stretch before it and the line.
    int index = strip_->indexOf(overviewButton_) + 2;
    for (const OvraDisplay& display : ovra_->displays()) {
        QPointer<StripButton> button;
        if (auto it = old.find(display.id); it != old.end() && it->second) {
            button = it->second;
            old.erase(it);
        } else {
            button = new StripButton(strip_->parentWidget());
            // The click captures only the identifier and looks the display up again, so it sets
            // the display's current key; a display gone by then is ignored.
            const DisplayID id = display.id;
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                if (!ovra_)
                    return;
                for (const OvraDisplay& d : ovra_->displays())
                    if (d.id == id) {
                        ovra_->setSettingsTarget(d.key);
                        return;
                    }
            });
        }
        // The virtual check comes first, so a virtual screen never shows the built-in or plain
        // display icon.
        const QString icon = ovra_->isVirtual(display.id) ? QStringLiteral("rectangle.on.rectangle")
                             : display.builtIn                ? QStringLiteral("laptopcomputer")
                                                              : QStringLiteral("display");
        button->setContent(display.name, icon, target && *target == display.key);
        // Buttons move only when out of place: with A, B shown and now B, A, B is moved to index
        // 2, which pushes A to 3 where it already belongs.
        if (strip_->indexOf(button) != index) {
            strip_->removeWidget(button);
            strip_->insertWidget(index, button);
        }
        button->show();
        displayButtons_.emplace_back(display.id, button);
        ++index;
    }
    // The keyboard walks the strip in its shown order, though later buttons were made later.
    QWidget* before = overviewButton_;
    for (auto& [id, button] : displayButtons_) {
        // Each button is chained after the previous one, starting from Overview.
        QWidget::setTabOrder(before, button);
        before = button;
    }
    // Buttons of displays no longer listed leave the layout, are hidden at once and are deleted
    // when control returns to the event loop.
    for (auto& [id, button] : old)
        if (button) {
            strip_->removeWidget(button);
            button->hide();
            button->deleteLater();
        }
}

void SettingsView::refreshDisplays()
{
    const std::optional<QString>& target = ovra_->settingsTarget();
    // Points into the state's display list and is used only within this call.
    const OvraDisplay* chosen = nullptr;
    if (target)
        for (const OvraDisplay& display : ovra_->displays())
            if (display.key == *target) {
                chosen = &display;
                break;
            }

    // An unset target and a target naming no listed display both fall back to the overview.
    if (!chosen) {
        if (options_page_)
            options_page_->hide();
        overview_->show();
        overview_->refresh();
        return;
    }
    overview_->hide();
    // A page belongs to one display; another display (or the same identifier under another
    // key) gets a page of its own.
    if (options_page_ && (options_page_->displayID() != chosen->id || options_page_->displayKey() != chosen->key)) {
        // The old page is hidden now and deleted later; clearing the pointer makes a new page be
        // created below.
        options_page_->hide();
        options_page_->deleteLater();
        options_page_ = nullptr;
    }
    if (!options_page_) {
        options_page_ = new DisplayOptionsPage(*ovra_, *options_, *chosen, column_->parentWidget());
        // The options page takes the overview's place in the column, just after it and above the
        // groups.
        column_->insertWidget(column_->indexOf(overview_) + 1, options_page_);
    } else {
        options_page_->refresh(*chosen);
    }
    options_page_->show();
}

std::vector<StripButton*> SettingsView::stripButtons() const
{
    std::vector<StripButton*> buttons{overviewButton_};
    for (const auto& [id, button] : displayButtons_)
        if (button)
            buttons.push_back(button);
    return buttons;
}

DisplayOptionsPage* SettingsView::displayOptions() const
{
    // A page that exists but is hidden, as on the other settings pages, counts as none.
    return options_page_ && !options_page_->isHidden() ? options_page_.data() : nullptr;
}

PageButton* SettingsView::pageButton(PreferencePage page) const
{
    auto it = pageButtons_.find(page);
    return it == pageButtons_.end() ? nullptr : it->second;
}

PrefGroup* SettingsView::shownGroup() const
{
    auto it = groups_.find(page_);
    // Displays has no group, so on that page this is null.
    return it == groups_.end() ? nullptr : it->second;
}

} // namespace vantile::settings
