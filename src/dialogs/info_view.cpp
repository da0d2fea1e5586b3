/*
 * Shows facts about one display, looked up again by its key in the state's display list on every
 * render, in a grid of label and value rows, and lets the person save its EDID to a file. State
 * changes reach render through update_'s request, and showing the view renders too; when the
 * display is no longer listed a message page replaces the content. The cached EDID that enables
 * export is read each time the view comes on screen with its display listed, while export reads it
 * afresh and saves it with writeFileAtomically once a save panel returns a file.
 */
#include "dialogs/info_view.h"

#include "overrides/atomic_write.h"
#include "platform/file_panels.h"
#include "state/ovra_state.h"
#include "ui/rounded_fill.h"
#include "ui/style.h"
#include "ui/symbol_view.h"

#include <QFile>
#include <QGridLayout>
#include <QKeySequence>
#include <QShortcut>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>

namespace vantile {

namespace {

// Every label the grid can show, in its order.
const char* const kLabels[] = {
    QT_TRANSLATE_NOOP("vantile::InfoView", "Connection"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Logical size"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Backing pixels"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Refresh rate"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Physical size"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Position"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Rotation"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Vendor / product"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Display ID"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "UUID"),
    QT_TRANSLATE_NOOP("vantile::InfoView", "Brightness control"),
};

// Translates under the InfoView context used by the QT_TRANSLATE_NOOP entries; the translated text
// is also the key shared by cells_, rows and render.
QString label(const char* text)
{
    return InfoView::tr(text);
}

// The fraction dropped, toward zero; what is not a number reads 0.
QString whole(double value)
{
    // Example: 12.9 gives "12" and -0.7 gives "0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return QString::number(static_cast<long long>(std::trunc(value)));
}

// At least four uppercase hexadecimal digits, zero-padded: 0x1a gives "001A" and 0x12345 gives
// "12345".
QString hex4(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

InfoView::InfoView(OvraState& ovra, QString key, platform::FilePanels& panels, QWidget* parent)
    : QWidget(parent), ovra_(&ovra), key_(std::move(key)), panels_(panels), update_(this, [this] { render(); })
{
    pages_ = new QStackedLayout(this);
    pages_->addWidget(buildContent());
    // The message page sits behind the content page and is shown only by render.
    disconnected_ = ui::messagePage(tr("This display disconnected."), this);
    pages_->addWidget(disconnected_);

    // Escape closes the window, as it does every dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { window()->close(); });

    // Every state change goes through update_ rather than calling render directly.
    connect(&ovra, &OvraState::changed, this, [this] { update_.request(); });
    render();
}

QWidget* InfoView::buildContent()
{
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(13);
    column->addLayout(buildHeading());
    column->addLayout(buildFacts());
    column->addStretch(1);
    column->addLayout(buildFooter());
    return content_;
}

QHBoxLayout* InfoView::buildHeading()
{
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    symbol_ = new ui::SymbolView(QString(), content_);
    symbol_->setSymbolSize(20);
    symbol_->setFixedSize(24, 24);
    heading->addWidget(symbol_);
    name_ = new QLabel(content_);
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(ui::systemFont(17, QFont::Bold));
    heading->addWidget(name_, 1);
    return heading;
}

// Every row is built up front, one title and value per kLabels entry; render hides the rows a
// display lacks instead of rebuilding the grid.
QGridLayout* InfoView::buildFacts()
{
    grid_ = new QGridLayout;
    grid_->setHorizontalSpacing(20);
    grid_->setVerticalSpacing(8);
    grid_->setColumnStretch(1, 1);
    int row = 0;
    for (const char* text : kLabels) {
        auto* title = new QLabel(label(text), content_);
        title->setTextFormat(Qt::PlainText);
        title->setFont(ui::systemFont(13));
        QPalette secondary = title->palette();
        secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, title->palette()));
        title->setPalette(secondary);
        title->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* value = new QLabel(content_);
        value->setTextFormat(Qt::PlainText);
        value->setFont(ui::systemFont(12));
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // At most two lines.
        value->setMaximumHeight(2 * QFontMetrics(value->font()).lineSpacing());
        grid_->addWidget(title, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        // Keyed by the translated label, the same key rows() produces, so render can match values
        // to cells.
        cells_[label(text)] = {title, value};
        ++row;
    }
    return grid_;
}

QHBoxLayout* InfoView::buildFooter()
{
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    export_ = new QPushButton(tr("Export EDID…"), content_);
    footer->addWidget(export_);
    connect(export_, &QPushButton::clicked, this, [this] {
        // listed() looks the display up again, so a click after it disconnected does nothing.
        if (std::optional<OvraDisplay> display = listed())
            exportEDID(*display);
    });
    footer->addWidget(buildSavedMark());
    footer->addStretch(1);
    return footer;
}

QWidget* InfoView::buildSavedMark()
{
    savedRow_ = new QWidget(content_);
    auto* savedLayout = new QHBoxLayout(savedRow_);
    savedLayout->setContentsMargins(0, 0, 0, 0);
    savedLayout->setSpacing(4);
    auto* check = new ui::SymbolView(QStringLiteral("checkmark"), savedRow_);
    check->setSymbolSize(10);
    check->setFixedSize(12, 12);
    check->setTint(ui::labelColor(ui::Label::Secondary, palette()));
    savedLayout->addWidget(check);
    saved_ = new QLabel(tr("Saved"), savedRow_);
    saved_->setFont(ui::textFont(ui::TextStyle::Caption));
    QPalette secondary = saved_->palette();
    secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, saved_->palette()));
    saved_->setPalette(secondary);
    savedLayout->addWidget(saved_);
    return savedRow_;
}

// The mode rows appear only with a current mode and the brightness row only with a sample, so
// those cells can disappear between renders. A virtual screen overrides the built-in or external
// connection text.
std::vector<InfoView::Row> InfoView::rows(OvraState& ovra, const OvraDisplay& display)
{
    const DisplayFacts& facts = ovra.facts();
    std::vector<Row> rows;
    QString connection = display.builtIn ? tr("Built-in display") : tr("External display");
    if (ovra.isVirtual(display.id))
        connection = tr("Virtual screen");
    rows.push_back({label(kLabels[0]), connection});
    if (const std::optional<OvraMode>& mode = display.current) {
        rows.push_back({label(kLabels[1]), QString::number(mode->width) + QStringLiteral(" × ") + QString::number(mode->height)});
        rows.push_back(
            {label(kLabels[2]), QString::number(mode->pixelWidth) + QStringLiteral(" × ") + QString::number(mode->pixelHeight)});
        rows.push_back({label(kLabels[3]), mode->rateLabel()});
    }
    const platform::Size size = facts.physicalSize(display.id);
    // A desktop that does not know the size answers 0 × 0.
    rows.push_back({label(kLabels[4]), size.width > 0 && size.height > 0
                                           ? whole(size.width) + QStringLiteral(" × ") + whole(size.height) + QStringLiteral(" mm")
                                           : tr("Unknown")});
    const Rect bounds = facts.bounds(display.id);
    // Position is the top-left corner of the bounds as whole numbers, e.g. a display left of the
    // main one shows "-1920, 0".
    rows.push_back({label(kLabels[5]), whole(bounds.minX()) + QStringLiteral(", ") + whole(bounds.minY())});
    rows.push_back({label(kLabels[6]), whole(facts.rotation(display.id)) + QStringLiteral("°")});
    rows.push_back({label(kLabels[7]), hex4(facts.vendorNumber(display.id)) + QStringLiteral(" / ") + hex4(facts.modelNumber(display.id))});
    rows.push_back({label(kLabels[8]), QString::number(display.id)});
    rows.push_back({label(kLabels[9]), display.key});
    if (const std::optional<BrightnessSample> sample = ovra.row(display.id).sample)
        rows.push_back({label(kLabels[10]), sample->method});
    return rows;
}

// A slash separates path parts, so it is replaced: "Studio 27/B" gives "Studio 27-B.edid".
QString InfoView::proposedFileName(const QString& displayName)
{
    QString name = displayName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name + QStringLiteral(".edid");
}

// Follows kLabels order and skips hidden rows; at() always finds the label because cells_ was
// filled from the same list.
std::vector<InfoView::Row> InfoView::shownRows() const
{
    std::vector<Row> shown;
    for (const char* text : kLabels) {
        const auto& [title, value] = cells_.at(label(text));
        if (!value->isHidden())
            shown.push_back({title->text(), value->text()});
    }
    return shown;
}

bool InfoView::showsDisplay() const
{
    return pages_->currentWidget() == content_;
}

// Nothing when the state is gone or no listed display carries this key.
std::optional<OvraDisplay> InfoView::listed() const
{
    if (!ovra_)
        return std::nullopt;
    for (const OvraDisplay& d : ovra_->displays())
        if (d.key == key_)
            return d;
    return std::nullopt;
}

void InfoView::render()
{
    const std::optional<OvraDisplay> display = listed();
    // onScreen_ is cleared so the EDID is read again if the display is listed once more.
    if (!display) {
        pages_->setCurrentWidget(disconnected_);
        onScreen_ = false;
        return;
    }
    pages_->setCurrentWidget(content_);
    symbol_->setSymbol(display->builtIn ? QStringLiteral("laptopcomputer") : QStringLiteral("display"));
    name_->setText(display->name);

    std::map<QString, QString> values;
    for (const Row& row : rows(*ovra_, *display))
        values[row.label] = row.value;
    // Every cell is visited, so a row absent from this render is hidden and one that returns is
    // shown again.
    for (auto& [text, cell] : cells_) {
        auto it = values.find(text);
        const bool shown = it != values.end();
        if (shown && cell.second->text() != it->second)
            cell.second->setText(it->second);
        cell.first->setHidden(!shown);
        cell.second->setHidden(!shown);
    }

    // The first render while visible, including the one from showEvent, caches the EDID.
    if (!onScreen_ && isVisible()) {
        onScreen_ = true;
        appear(*display);
    }
    // Export stays disabled without a cached EDID; the Saved mark shows after a successful export.
    export_->setEnabled(rawEDID_.has_value());
    savedRow_->setVisible(exported_);
}

void InfoView::appear(const OvraDisplay& display)
{
    rawEDID_ = ovra_->facts().edid(display);
}

void InfoView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    render();
}

// panelOpen_ prevents a second save panel while one is open; the EDID is read afresh for the
// export rather than taken from the cache.
void InfoView::exportEDID(const OvraDisplay& display)
{
    if (!ovra_ || panelOpen_)
        return;
    const std::optional<QByteArray> bytes = ovra_->facts().edid(display);
    if (!bytes)
        return;
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::Save;
    request.proposedName = proposedFileName(display.name).toStdString();
    request.canCreateFolders = true;
    panelOpen_ = true;
    render();
    QPointer<InfoView> self(this);
    // The QPointer lets the callback notice that the view was destroyed while the panel was open.
    panels_.run(window(), request, [self, bytes](const std::optional<std::filesystem::path>& file) {
        if (!self)
            return;
        // Cleared before the file is checked, so a cancelled panel allows another export.
        self->panelOpen_ = false;
        self->render();
        if (!file)
            return;
        // The bytes were taken before the panel opened, so they are saved even when the display
        // went away meanwhile: the person chose the file for them.
        try {
            saveEDID(*file, *bytes);
        } catch (const std::exception& error) {
            // The error text becomes the state's notice and, when a showMessage handler is set, a
            // message too.
            if (!self->ovra_)
                return;
            const QString text = QString::fromUtf8(error.what());
            self->ovra_->setNotice(text);
            if (self->ovra_->showMessage)
                self->ovra_->showMessage(text);
            return;
        }
        // exported_ is never cleared, so the Saved mark stays for the life of the view.
        self->exported_ = true;
        self->render();
    });
}

// An empty path gets its own message; a system error is rethrown with the file name and the
// system's text.
void InfoView::saveEDID(const std::filesystem::path& file, const QByteArray& bytes)
{
    if (file.empty())
        throw std::runtime_error(tr("Choose a local file to save the EDID in.").toStdString());
    try {
        writeFileAtomically(file, bytes);
    } catch (const std::system_error& error) {
        throw std::runtime_error(tr("The EDID could not be saved as “%1” (%2).")
                                     .arg(QFile::decodeName(file.c_str()), QString::fromStdString(error.code().message()))
                                     .toStdString());
    }
}

} // namespace vantile
