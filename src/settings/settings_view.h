#pragma once

#include "display/model.h"
#include "settings/page_button.h"
#include "settings/preference_page.h"
#include "settings/strip_button.h"
#include "settings/switch_toggle.h"
#include "ui/alert.h"
#include "ui/clickable_row.h"
#include "display/model_virtual.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <utility>

class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace vantile {
class OvraOptions;
class OvraState;
namespace platform {
class ShellServices;
}
namespace ui {
class OneLineLabel;
class SymbolView;
}
}

namespace vantile::settings {

class AboutPage;
class ApplicationPage;
class DisplayOptionsPage;
class KeyboardPage;
class MenuPage;
class OverviewPage;
class PrefGroup;

// The settings window's content: the sidebar of pages, on the Displays page the display
// selector strip, and the page itself. Built once, then updated in place at most once per
// turn of the event loop after the state or the options publish.
class SettingsView final : public QWidget {
    Q_OBJECT

public:
    SettingsView(OvraState& ovra, OvraOptions& options, platform::ShellServices& shell, QWidget* parent = nullptr);
    ~SettingsView() override;

    // The application's version, else "1.0".
    static QString versionText();

    PreferencePage page() const { return page_; }
    void setPage(PreferencePage page);
    bool login() const { return login_; }
    // The saved virtual screen whose "Forget" waits for confirmation, and its alert.
    const std::optional<VirtualProfile>& removal() const { return removal_; }
    ui::Alert* forgetAlert() const { return alert_; }
    // Asks whether to forget the profile.
    void askToForget(const VirtualProfile& profile);

    // Brings the view up to date now instead of on the next turn.
    void refresh();

    PageButton* pageButton(PreferencePage page) const;
    SwitchToggle* detailsSwitch() const { return details_; }
    QWidget* selectorStrip() const { return stripArea_; }
    // The Overview button first, then one per listed display in list order.
    std::vector<StripButton*> stripButtons() const;
    OverviewPage* overview() const { return overview_; }
    // The page of the selected display, while one is shown.
    DisplayOptionsPage* displayOptions() const;
    ApplicationPage* applicationPage() const { return application_; }
    MenuPage* menuPage() const { return menu_; }
    KeyboardPage* keyboardPage() const { return keyboard_; }
    AboutPage* aboutPage() const { return about_; }
    // The group around the shown page other than Displays.
    PrefGroup* shownGroup() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildContent();
    void scheduleRefresh();
    void targetWritten();
    void refreshStrip();
    void refreshDisplays();

    QPointer<OvraState> ovra_;
    QPointer<OvraOptions> options_;
    platform::ShellServices& shell_;

    PreferencePage page_ = PreferencePage::displays;
    bool login_ = false;
    // The settings target as last seen: the state signals every write, also an unchanged one.
    std::optional<QString> seenTarget_;
    bool refreshPending_ = false;
    std::optional<VirtualProfile> removal_;
    QPointer<ui::Alert> alert_;

    std::map<PreferencePage, PageButton*> pageButtons_;
    SwitchToggle* details_ = nullptr;
    QWidget* stripArea_ = nullptr;
    QWidget* stripDivider_ = nullptr;
    QHBoxLayout* strip_ = nullptr;
    StripButton* overviewButton_ = nullptr;
    std::vector<std::pair<DisplayID, QPointer<StripButton>>> displayButtons_;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;

    OverviewPage* overview_ = nullptr;
    QPointer<DisplayOptionsPage> options_page_;
    std::map<PreferencePage, PrefGroup*> groups_;
    ApplicationPage* application_ = nullptr;
    MenuPage* menu_ = nullptr;
    KeyboardPage* keyboard_ = nullptr;
    AboutPage* about_ = nullptr;
};

} // namespace vantile::settings
