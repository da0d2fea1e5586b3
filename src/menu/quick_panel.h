#pragma once

#include "display/model.h"
#include "ui/coalesced_update.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vantile {

class FooterButton;
class MenuAction;
class MiniSwitch;
class OvraOptions;
class OvraState;
class QuickScreen;

namespace ui {
class ClickableRow;
class SymbolView;
} // namespace ui

// The menu panel's content: a scrolling list (a section per display, the placeholder, the
// Tools block) above a fixed footer. It keeps no state of its own: every published change of
// the state or the options is applied in place, at most once per turn of the event loop, and
// the height the list wants is reported whenever it changes.
class QuickPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kFooterHeight = 32;

    QuickPanel(OvraState& ovra, OvraOptions& options, std::function<void(double)> measured,
               std::function<void()> close, QWidget* parent = nullptr);
    ~QuickPanel() override;

    // Applies a pending update at once (the event loop does it otherwise).
    void refreshNow();
    // The height of the padded list as last measured.
    double listHeight() const { return listHeight_; }

    std::vector<QuickScreen*> sections() const;
    QuickScreen* section(DisplayID id) const;
    QLabel* placeholder() const { return placeholder_; }
    // The switches of the displays disconnected in software, in order.
    std::vector<MiniSwitch*> reconnectSwitches() const;
    ui::ClickableRow* toolsHeader() const { return toolsHeader_; }
    ui::SymbolView* toolsChevron() const { return toolsChevron_; }
    std::vector<MenuAction*> toolRows() const { return toolRows_; }
    QPushButton* reviewButton() const { return review_; }
    QToolButton* warningButton() const { return warning_; }
    FooterButton* settingsButton() const { return settings_; }
    QToolButton* moreButton() const { return more_; }
    FooterButton* closeButton() const { return closeButton_; }
    QWidget* list() const { return list_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Every control the keyboard reaches, in the order Tab and the arrow keys walk them: the
    // list from top to bottom, then the footer from left to right.
    std::vector<QWidget*> keyboardChain() const;
    // Gives the keyboard to the first control, as when the panel opens.
    void focusFirst();

protected:
    // Tab and the arrow keys walk the chain above; Enter presses the control with the focus,
    // Escape closes the panel.
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct DisconnectedRow;

    void scheduleRefresh();
    void syncDisconnected();
    void refresh();
    void syncSections();
    void refreshTools();
    void refreshFooter();
    void measure();
    void fitList();
    void buildTools();
    void buildFooter(QVBoxLayout* column);

    OvraState& ovra_;
    OvraOptions& options_;
    std::function<void(double)> measured_;
    std::function<void()> closeAction_;
    ui::CoalescedUpdate update_;
    double listHeight_ = 0;

    QScrollArea* scroll_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    std::vector<QuickScreen*> sections_;
    std::vector<std::unique_ptr<DisconnectedRow>> disconnected_;
    QLabel* placeholder_ = nullptr;
    ui::ClickableRow* toolsHeader_ = nullptr;
    ui::SymbolView* toolsChevron_ = nullptr;
    std::vector<MenuAction*> toolRows_;
    QWidget* footer_ = nullptr;
    QPushButton* review_ = nullptr;
    QToolButton* warning_ = nullptr;
    FooterButton* settings_ = nullptr;
    QToolButton* more_ = nullptr;
    QAction* keepOpen_ = nullptr;
    FooterButton* closeButton_ = nullptr;
};

} // namespace vantile
