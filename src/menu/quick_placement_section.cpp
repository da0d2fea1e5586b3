/*
 * Builds and keeps the Move Display section: a column of pull-down buttons, one per target display
 * in the frame, each with a menu of the four edges. render forwards only while the move section is
 * open, and renderPlacement then reuses entries by display id, deletes those whose display left
 * and restacks the rest in frame order. Menu items call the entry's shared place function, which
 * every render rebinds to the current screen and target, so a press acts on the latest values.
 */
#include "menu/quick_placement_section.h"

#include "menu/quick_screen.h"
#include "state/ovra_state.h"
#include "ui/plain_text.h"
#include "ui/style.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vantile {

namespace {

// Only the first character is upper-cased and the rest is left as given, so "left" becomes "Left";
// an empty string comes back unchanged.
QString capitalised(const QString& text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// A pull-down whose title is cut with an ellipsis to the width the section gives it, so that a
// long display name never widens the panel; the whole title stays its name and tool tip.
class ElidingPullDown final : public QToolButton {
public:
    using QToolButton::QToolButton;

    void setTitle(const QString& title)
    {
        title_ = title;
        setAccessibleName(title);
        setToolTip(ui::plainToolTip(title));
        fit();
    }
    // A zero minimum width lets the layout squeeze the button below its text width, which is what
    // forces the title to be cut.
    QSize minimumSizeHint() const override { return {0, QToolButton::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QToolButton::resizeEvent(event);
        fit();
    }
    void showEvent(QShowEvent* event) override
    {
        QToolButton::showEvent(event);
        fit();
    }

private:
    void fit()
    {
        // Until it is shown the button has no width of its own to cut the title to.
        if (!isVisible()) {
            setText(ui::plainMnemonic(title_));
            return;
        }
        // The room the style leaves for the text inside the button's frame.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // With the text cleared, sizeFromContents on an empty content size gives only the frame
        // and padding the style adds, which is width the title cannot use.
        option.text.clear();
        const int chrome = style()->sizeFromContents(QStyle::CT_ToolButton, &option, QSize(0, 0), this).width();
        // The cut is never below zero width: at a width of 180 with 24 of chrome, the title is cut
        // to 156 pixels.
        setText(ui::plainMnemonic(fontMetrics().elidedText(title_, Qt::ElideRight, std::max(0, width() - chrome))));
    }

    QString title_;
};

} // namespace

// One "Relative to" pull-down.
struct QuickPlacementSection::Placement {
    DisplayID id = 0;
    // Owned by the Qt parent box_, not by the entry; it is freed with deleteLater when its display
    // leaves.
    QWidget* box = nullptr;
    ElidingPullDown* button = nullptr;
    // Set on every render: places this section's display at an edge of the other display.
    // Shared with the menu's items, which may outlive the entry until their deferred deletion.
    std::shared_ptr<std::function<void(OvraEdge)>> place = std::make_shared<std::function<void(OvraEdge)>>();
};

QuickPlacementSection::QuickPlacementSection(OvraState& ovra, QuickBlock& block) : ovra_(ovra)
{
    block.addSectionRow(QuickRows::MoveRow, QuickSection::move, QStringLiteral("Move Display"),
                        QStringLiteral("square.grid.2x2"));
    box_ = new QWidget(block.wrap());
    column_ = new QVBoxLayout(box_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    block.addContent(QuickSection::move, box_);
}

QuickPlacementSection::~QuickPlacementSection() = default;

std::vector<QToolButton*> QuickPlacementSection::buttons() const
{
    std::vector<QToolButton*> buttons;
    for (const std::unique_ptr<Placement>& p : placements_)
        buttons.push_back(p->button);
    return buttons;
}

// Nothing is rebuilt while the section is closed, so the entries stay as last rendered until it
// opens.
void QuickPlacementSection::render(const QuickFrame& frame)
{
    if (frame.open == QuickSection::move)
        renderPlacement(frame);
}

void QuickPlacementSection::renderPlacement(const QuickFrame& frame)
{
    // Entries found for this frame's targets move here; whatever is left in placements_ afterwards
    // belongs to displays that left.
    std::vector<std::unique_ptr<Placement>> kept;
    for (const OvraDisplay& d : frame.targets) {
        auto found = std::find_if(placements_.begin(), placements_.end(),
                                  [&d](const std::unique_ptr<Placement>& p) { return p->id == d.id; });
        std::unique_ptr<Placement> p;
        if (found != placements_.end()) {
            p = std::move(*found);
            placements_.erase(found);
        } else {
            p = std::make_unique<Placement>();
            p->id = d.id;
            p->box = new QWidget(box_);
            auto* margin = new QHBoxLayout(p->box);
            margin->setContentsMargins(20, 0, 20, 0);
            p->button = new ElidingPullDown(p->box);
            p->button->setPopupMode(QToolButton::InstantPopup);
            p->button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            p->button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            p->button->setFont(ui::systemFont(12));
            margin->addWidget(p->button);
            auto* menu = new QMenu(p->button);
            for (OvraEdge edge : {OvraEdge::left, OvraEdge::right, OvraEdge::above, OvraEdge::below}) {
                QAction* action = menu->addAction(capitalised(rawValue(edge)));
                // The item holds its own copy of the shared pointer, not the entry, and the
                // connection ends when the box is deleted.
                QObject::connect(action, &QAction::triggered, p->box, [place = p->place, edge] {
                    // The function is copied before the call, so the call runs whole even if the
                    // shared function is replaced meanwhile; an emptied function, as after the
                    // display leaves, does nothing.
                    const std::function<void(OvraEdge)> act = *place;
                    if (act)
                        act(edge);
                });
            }
            p->button->setMenu(menu);
        }
        p->button->setTitle(QuickScreen::tr("Relative to %1").arg(d.name));
        OvraState* ovra = &ovra_;
        const OvraDisplay screen = frame.screen;
        *p->place = [ovra, screen, d](OvraEdge edge) { ovra->moveDisplay(screen, d, edge); };
        kept.push_back(std::move(p));
    }
    // For displays not in this frame, the box leaves the layout and hides at once, and the place
    // function is emptied so that a pending menu item does nothing. Deletion waits for the event
    // loop.
    for (const std::unique_ptr<Placement>& gone : placements_) {
        column_->removeWidget(gone->box);
        gone->box->hide();
        *gone->place = nullptr;
        gone->box->deleteLater();
    }
    placements_ = std::move(kept);
    // Every kept box is taken out and added again, so the column's order follows frame.targets
    // even for reused entries.
    for (const std::unique_ptr<Placement>& p : placements_)
        column_->removeWidget(p->box);
    for (const std::unique_ptr<Placement>& p : placements_) {
        column_->addWidget(p->box);
        p->box->setVisible(true);
    }
}

} // namespace vantile
