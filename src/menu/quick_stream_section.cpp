/*
 * Builds the Stream Display section and the Picture in Picture row into a QuickBlock once, then
 * refreshes them from each QuickFrame. The constructor adds the section row and its item list,
 * puts a caption note above the list and wraps the list in an indented widget. render fills the
 * list from the frame's targets and rebinds the Picture in Picture action to the frame's screen.
 * The OvraState and QuickBlock are held by reference and must outlive the section.
 */
#include "menu/quick_stream_section.h"

#include "menu/item_list.h"
#include "menu/menu_rows.h"
#include "state/ovra_state.h"
#include "ui/style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vantile {

QuickStreamSection::QuickStreamSection(OvraState& ovra, QuickBlock& block, const QPalette& palette)
    : ovra_(ovra), block_(block)
{
    block_.addSectionRow(QuickRows::StreamRow, QuickSection::stream, QStringLiteral("Stream Display"),
                         QStringLiteral("macwindow.on.rectangle"));
    block_.addItems(QuickSection::stream, 20, 0);
    // Above the stream destinations: the note for a display with nothing to stream to.
    QWidget* content = block_.content(QuickSection::stream);
    note_ = new QLabel(QStringLiteral("Connect another display to stream to it."), content);
    note_->setTextFormat(Qt::PlainText);
    note_->setFont(ui::textFont(ui::TextStyle::Caption));
    note_->setContentsMargins(4, 4, 4, 4);
    note_->setWordWrap(true);
    QPalette secondary = note_->palette();
    secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette));
    note_->setPalette(secondary);
    // Assumes the section content's layout is a QVBoxLayout; the static_cast does not check it.
    auto* box = static_cast<QVBoxLayout*>(content->layout());
    // The note is not indented like the rows.
    box->setContentsMargins(0, 0, 0, 0);
    box->insertWidget(0, note_);
    ItemList* list = block_.items(QuickSection::stream);
    // The list is taken out of the box and rewrapped in a widget with a 20-pixel left margin, so
    // only the rows are indented and the note stays flush.
    box->removeWidget(list);
    auto* indent = new QWidget(content);
    auto* indentRow = new QVBoxLayout(indent);
    indentRow->setContentsMargins(20, 0, 0, 0);
    list->setParent(indent);
    indentRow->addWidget(list);
    box->addWidget(indent);

    block_.addActionRow(QuickRows::PictureInPictureRow, QStringLiteral("Picture in Picture"), QStringLiteral("pip"));
}

void QuickStreamSection::render(const QuickFrame& frame)
{
    // The lambdas capture this pointer and by-value copies of the screen and target, so each
    // action acts on the frame it was built from.
    OvraState* ovra = &ovra_;
    const OvraDisplay& screen = frame.screen;
    if (frame.open == QuickSection::stream) {
        // Visibility follows whether frame.others is empty, not how many targets are listed.
        note_->setVisible(frame.others.empty());
        std::vector<ItemSpec> specs;
        for (const OvraDisplay& d : frame.targets)
            specs.push_back({QStringLiteral("display:") + QString::number(d.id), QStringLiteral("Stream to ") + d.name,
                             false, QString(), [ovra, screen, d] { ovra->startStream(screen, d); }});
        if (frame.row.streaming)
            specs.push_back({QStringLiteral("stop"), QStringLiteral("Stop streams from this display"), false,
                             QStringLiteral("stop.circle"), [ovra, screen] { ovra->stopStreams(screen); }});
        block_.items(QuickSection::stream)->sync(specs);
    }
    // Rebound on every render, even while the section is closed, so the row always streams the
    // current screen with no chosen target.
    block_.row(QuickRows::PictureInPictureRow)->setAction([ovra, screen] { ovra->startStream(screen, std::nullopt); });
}

} // namespace vantile
