/*
 * Edits a display override for one screen: custom modes, an original EDID and an optional
 * replacement EDID, and an optional model name. It exports them as a DisplayOverride into a folder
 * the user picks. The constructor builds the areas top to bottom. Each non-spontaneous show
 * reloads the screen's EDID and pixel size from OvraState. Every change funnels into render(),
 * which derives the visible state from modes_, original_, replacement_, message_ and file_. File
 * panels answer asynchronously: panelOpen_ blocks a second panel, and each callback re-checks that
 * the form still exists and that the display is still listed before using them.
 */
#include "dialogs/override_form.h"

#include "platform/desktop_words.h"
#include "platform/file_panels.h"
#include "state/ovra_state.h"
#include "ui/style.h"
#include "ui/symbols.h"
#include "ui/whole_number.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <system_error>

namespace vantile {

namespace {

// Inclusive limits used by add and generate; the messages quote the same numbers.
constexpr std::int64_t kSmallestWidth = 320;
constexpr std::int64_t kSmallestHeight = 200;
constexpr std::int64_t kLargestSide = 16384;

void setFormSecondary(QWidget* widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, widget->palette()));
    widget->setPalette(palette);
}

// At least four uppercase hex digits, zero-padded, so 0x61E gives "061E"; values above 0xFFFF
// print in full.
QString formHex4(std::uint32_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Copies the byte array into a Bytes vector through an iterator range.
OverrideForm::Bytes bytesOf(const QByteArray& data)
{
    return OverrideForm::Bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                               reinterpret_cast<const std::uint8_t*>(data.constData()) + data.size());
}

// For example, {1920, 1080, 2} gives "1920 × 1080 · HiDPI". Any scale other than 2 shows "1×".
QString modeText(const DisplayOverride::Mode& mode)
{
    return QString::number(mode.width) + QStringLiteral(" × ") + QString::number(mode.height) + QStringLiteral(" · ")
        + (mode.scale == 2 ? OverrideForm::tr("HiDPI") : QStringLiteral("1×"));
}

} // namespace

// panels_ and files_ are held by reference and must outlive the form. render fills the labels
// before the first show.
OverrideForm::OverrideForm(OvraState& ovra, OvraDisplay screen, std::function<void()> close, platform::FilePanels& panels,
                           platform::FileManager& files, QWidget* parent)
    : QWidget(parent), ovra_(&ovra), screen_(std::move(screen)), close_(std::move(close)), panels_(panels), files_(files)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    buildIdentity(column);
    buildModes(column);
    buildEDID(column);
    buildOutcome(column);
    column->addLayout(buildFooter());
    render();
}

void OverrideForm::buildIdentity(QVBoxLayout* column)
{
    auto* title = new QLabel(tr("Display Override"), this);
    title->setFont(ui::systemFont(17, QFont::Bold));
    column->addWidget(title);

    identity_ = new QLabel(this);
    identity_->setTextFormat(Qt::PlainText);
    identity_->setFont(ui::systemFont(13));
    setFormSecondary(identity_);
    column->addWidget(identity_);

    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tr("Optional model name"));
    name_->setAccessibleName(name_->placeholderText());
    column->addWidget(name_);
    // The name takes part in exportEnabled, so each edit re-renders.
    connect(name_, &QLineEdit::textChanged, this, &OverrideForm::render);
}

void OverrideForm::buildModes(QVBoxLayout* column)
{
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(8);
    width_ = new QLineEdit(QStringLiteral("1920"), this);
    width_->setPlaceholderText(tr("Logical width"));
    width_->setAccessibleName(tr("Logical width"));
    sizeRow->addWidget(width_, 1);
    sizeRow->addWidget(new QLabel(QStringLiteral("×"), this));
    height_ = new QLineEdit(QStringLiteral("1080"), this);
    height_->setPlaceholderText(tr("Logical height"));
    height_->setAccessibleName(tr("Logical height"));
    sizeRow->addWidget(height_, 1);
    hidpi_ = new QCheckBox(tr("HiDPI"), this);
    // Checked by default, so Add produces scale-2 modes.
    hidpi_->setChecked(true);
    sizeRow->addWidget(hidpi_);
    addButton_ = new QPushButton(tr("Add"), this);
    sizeRow->addWidget(addButton_);
    column->addLayout(sizeRow);
    connect(addButton_, &QPushButton::clicked, this, &OverrideForm::add);

    auto* generateRow = new QHBoxLayout;
    generate_ = new QPushButton(tr("Generate Scaled Sizes"), this);
    // The two size fields double as the panel's native dimensions for generation.
    generate_->setToolTip(tr("Generate HiDPI sizes using the two fields above as the panel's native dimensions."));
    generateRow->addWidget(generate_);
    generateRow->addStretch(1);
    count_ = new QLabel(this);
    count_->setFont(ui::textFont(ui::TextStyle::Caption));
    setFormSecondary(count_);
    generateRow->addWidget(count_);
    column->addLayout(generateRow);
    connect(generate_, &QPushButton::clicked, this, &OverrideForm::generateScaledSizes);

    list_ = new QListWidget(this);
    list_->setMinimumHeight(75);
    // No selection: a row is acted on only through its own remove button.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(list_, 1);
}

void OverrideForm::buildEDID(QVBoxLayout* column)
{
    auto* edidRow = new QHBoxLayout;
    import_ = new QPushButton(this);
    edidRow->addWidget(import_);
    clear_ = new QPushButton(tr("Clear Replacement"), this);
    edidRow->addWidget(clear_);
    edidRow->addStretch(1);
    column->addLayout(edidRow);
    connect(import_, &QPushButton::clicked, this, &OverrideForm::chooseEDID);
    connect(clear_, &QPushButton::clicked, this, &OverrideForm::clearReplacement);

    auto* note = new QLabel(tr("Exports a model-specific display override to the folder you choose. %1 does not read it; activation "
                               "depends on the system that loads it and the display connection.")
                                .arg(QString::fromStdString(platform::desktopSubject())),
                            this);
    note->setWordWrap(true);
    note->setFont(ui::textFont(ui::TextStyle::Caption));
    setFormSecondary(note);
    column->addWidget(note);
}

void OverrideForm::buildOutcome(QVBoxLayout* column)
{
    messageLabel_ = new QLabel(this);
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setWordWrap(true);
    messageLabel_->setFont(ui::textFont(ui::TextStyle::Caption));
    QPalette red = messageLabel_->palette();
    // A fixed red, shared by validation and export errors.
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x3B, 0x30));
    messageLabel_->setPalette(red);
    column->addWidget(messageLabel_);

    auto* revealRow = new QHBoxLayout;
    reveal_ = new QPushButton(tr("Show Export in Files"), this);
    revealRow->addWidget(reveal_);
    revealRow->addStretch(1);
    column->addLayout(revealRow);
    connect(reveal_, &QPushButton::clicked, this, &OverrideForm::showExport);
}

QHBoxLayout* OverrideForm::buildFooter()
{
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    closeButton_ = new QPushButton(tr("Close"), this);
    export_ = new QPushButton(tr("Export…"), this);
    export_->setDefault(true);
    footer->addWidget(closeButton_);
    footer->addWidget(export_);

    connect(export_, &QPushButton::clicked, this, &OverrideForm::exportOverride);
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, closeButton_, &QPushButton::click);
    // Return and Enter click Export, which does nothing while the button is disabled.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, export_, &QPushButton::click);
    }
    return footer;
}

// Bounds are inclusive. Non-numbers and out-of-range values give nullopt; for example, "319"
// against a lowest of 320.
std::optional<std::int64_t> OverrideForm::sizeField(const QString& text, std::int64_t lowest, std::int64_t highest)
{
    const std::optional<std::int64_t> value = ui::parseWholeNumber(text);
    if (!value || *value < lowest || *value > highest)
        return std::nullopt;
    return value;
}

void OverrideForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as un-minimising. Only shows the
    // application initiates reload, so typed sizes survive a restore.
    if (!event->spontaneous())
        appear();
}

void OverrideForm::appear()
{
    if (!ovra_)
        return;
    // Replaces original_ on every appearance, with what the facts report, or clears it when they
    // report nothing.
    const std::optional<QByteArray> edid = ovra_->facts().edid(screen_);
    original_ = edid ? std::optional<Bytes>(bytesOf(*edid)) : std::nullopt;
    if (screen_.current) {
        // Native pixel size, so Generate starts from the panel's dimensions.
        width_->setText(QString::number(screen_.current->pixelWidth));
        height_->setText(QString::number(screen_.current->pixelHeight));
    }
    render();
}

// True only while the OvraState exists and still reports a current entry for this screen.
bool OverrideForm::stillListed() const
{
    return ovra_ && ovra_->current(screen_).has_value();
}

// Every message change re-renders; nullopt clears the line.
void OverrideForm::setMessage(std::optional<QString> text)
{
    message_ = std::move(text);
    render();
}

void OverrideForm::add()
{
    const std::optional<std::int64_t> width = sizeField(width_->text(), kSmallestWidth, kLargestSide);
    const std::optional<std::int64_t> height = sizeField(height_->text(), kSmallestHeight, kLargestSide);
    if (!width || !height) {
        setMessage(tr("Width must be 320–16384, and height must be 200–16384."));
        return;
    }
    const Mode mode{*width, *height, hidpi_->isChecked() ? 2 : 1};
    // A mode equal in width, height and scale is not added twice; the message is cleared either
    // way.
    if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) {
        modes_.push_back(mode);
        appendModeRow(mode);
    }
    setMessage(std::nullopt);
}

void OverrideForm::generateScaledSizes()
{
    const std::optional<std::int64_t> width = sizeField(width_->text(), kSmallestWidth, kLargestSide);
    const std::optional<std::int64_t> height = sizeField(height_->text(), kSmallestHeight, kLargestSide);
    if (!width || !height) {
        setMessage(tr("Enter the panel's native pixel dimensions before generating scaled sizes."));
        return;
    }
    std::vector<Mode> generated;
    try {
        // When smoothModes throws, its text is shown and nothing is added.
        generated = DisplayOverride::smoothModes(*width, *height);
    } catch (const std::exception& error) {
        setMessage(errorText(error));
        return;
    }
    // Generated modes are appended in their order, skipping any already listed.
    for (const Mode& mode : generated)
        if (std::find(modes_.begin(), modes_.end(), mode) == modes_.end()) {
            modes_.push_back(mode);
            appendModeRow(mode);
        }
    setMessage(std::nullopt);
}

void OverrideForm::removeMode(const Mode& mode)
{
    modes_.erase(std::remove(modes_.begin(), modes_.end(), mode), modes_.end());
    // Only that row goes; the others and the scroll position stay. Deferred: the row's own
    // button is calling.
    const QVariantList key{qlonglong(mode.width), qlonglong(mode.height), qlonglong(mode.scale)};
    // Walking backwards means takeItem never shifts an index still to be visited.
    for (int i = list_->count() - 1; i >= 0; --i)
        if (list_->item(i)->data(Qt::UserRole).toList() == key) {
            if (QWidget* row = list_->itemWidget(list_->item(i))) {
                list_->removeItemWidget(list_->item(i));
                row->hide();
                // deleteLater, because the row's remove button is still emitting clicked.
                row->deleteLater();
            }
            delete list_->takeItem(i);
        }
    render();
}

void OverrideForm::chooseEDID()
{
    // Only one panel at a time; the callback clears the flag.
    if (panelOpen_)
        return;
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::OpenFile;
    // Whether an original exists also decides, in the callback, which slot the bytes fill: the
    // first import sets original_, later ones set replacement_.
    request.title = (original_ ? tr("Choose replacement display EDID") : tr("Choose original display EDID")).toStdString();
    panelOpen_ = true;
    // The form may be destroyed before the panel answers; the QPointer then reads null.
    QPointer<OverrideForm> self(this);
    panels_.run(window(), request, [self](const std::optional<std::filesystem::path>& path) {
        if (!self)
            return;
        // Cleared before the cancel check, so a cancelled panel still allows another.
        self->panelOpen_ = false;
        if (!path)
            return;
        // The panel answered later: the IDs below must still belong to this display.
        if (!self->stillListed()) {
            self->setMessage(tr("Reconnect this display to export its profile."));
            return;
        }
        const DisplayFacts& facts = self->ovra_->facts();
        Bytes bytes;
        try {
            // Reads the EDID file against this screen's vendor and model numbers. Any exception
            // becomes the message and leaves both EDID slots unchanged.
            bytes = DisplayOverride::readEDID(*path, facts.vendorNumber(self->screen_.id), facts.modelNumber(self->screen_.id));
        } catch (const std::exception& error) {
            self->setMessage(errorText(error));
            return;
        }
        if (self->original_)
            self->replacement_ = std::move(bytes);
        else
            self->original_ = std::move(bytes);
        self->setMessage(std::nullopt);
    });
}

void OverrideForm::clearReplacement()
{
    replacement_.reset();
    render();
}

void OverrideForm::exportOverride()
{
    if (panelOpen_)
        return;
    // Checked now and again in the callback, because the display can disappear while the panel is
    // open.
    if (!original_ || !stillListed()) {
        setMessage(tr("Reconnect this display to export its profile."));
        return;
    }
    platform::PanelRequest request;
    request.kind = platform::PanelRequest::Kind::ChooseFolder;
    request.title = tr("Choose an export folder").toStdString();
    request.prompt = tr("Export Here").toStdString();
    request.canCreateFolders = true;
    panelOpen_ = true;
    QPointer<OverrideForm> self(this);
    panels_.run(window(), request, [self](const std::optional<std::filesystem::path>& folder) {
        if (!self)
            return;
        self->panelOpen_ = false;
        if (!folder)
            return;
        // The panel answered later: the display may have gone meanwhile.
        if (!self->original_ || !self->stillListed()) {
            self->setMessage(tr("Reconnect this display to export its profile."));
            return;
        }
        const DisplayFacts& facts = self->ovra_->facts();
        try {
            const DisplayOverride built(facts.vendorNumber(self->screen_.id), facts.modelNumber(self->screen_.id),
                                        *self->original_, self->replacement_, self->name_->text(), self->modes_);
            // Storing the written file reveals the "Show Export in Files" button on the next
            // render.
            self->file_ = built.write(*folder, false);
        } catch (const std::system_error& error) {
            // The system's own text alone does not say what failed where.
            self->setMessage(tr("The override could not be exported to “%1” (%2).")
                                 .arg(QFile::decodeName(folder->c_str()), QString::fromStdString(error.code().message())));
            return;
        } catch (const std::exception& error) {
            self->setMessage(errorText(error));
            return;
        }
        self->setMessage(std::nullopt);
    });
}

void OverrideForm::showExport()
{
    // Does nothing until an export has succeeded; the button is hidden until then.
    if (file_)
        files_.reveal(*file_);
}

bool OverrideForm::exportEnabled() const
{
    // Requires an original plus at least one of: a mode, a replacement, or a name that is not
    // blank after trimming. An original alone with the name "  " leaves Export disabled.
    return original_ && (!modes_.empty() || replacement_ || !name_->text().trimmed().isEmpty());
}

void OverrideForm::appendModeRow(const Mode& mode)
{
    // The item's size hint comes from the row, so each list row fits its widget.
    auto* item = new QListWidgetItem(list_);
    auto* row = new QWidget(list_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->addWidget(new QLabel(modeText(mode), row));
    layout->addStretch(1);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setIcon(ui::Symbols::icon(QStringLiteral("minus.circle")));
    remove->setToolTip(tr("Remove this mode"));
    remove->setAccessibleName(tr("Remove this mode"));
    layout->addWidget(remove);
    // mode is captured by value, so removal finds its own row even after other rows are gone.
    connect(remove, &QToolButton::clicked, this, [this, mode] { removeMode(mode); });
    item->setSizeHint(row->sizeHint());
    item->setData(Qt::AccessibleTextRole, modeText(mode));
    item->setData(Qt::UserRole, QVariantList{qlonglong(mode.width), qlonglong(mode.height), qlonglong(mode.scale)});
    list_->setItemWidget(item, row);
}

void OverrideForm::render()
{
    // Stays zero, shown as "0000", once the OvraState is gone.
    std::uint32_t vendor = 0;
    std::uint32_t product = 0;
    if (ovra_) {
        vendor = ovra_->facts().vendorNumber(screen_.id);
        product = ovra_->facts().modelNumber(screen_.id);
    }
    identity_->setText(screen_.name + QStringLiteral(" · ") + tr("Vendor %1, product %2").arg(formHex4(vendor), formHex4(product)));
    // For example, "3 custom modes".
    count_->setText(QString::number(modes_.size()) + tr(" custom modes"));
    import_->setText(original_ ? tr("Import Replacement EDID…") : tr("Import Original EDID…"));
    clear_->setVisible(replacement_.has_value());
    messageLabel_->setVisible(message_.has_value());
    messageLabel_->setText(message_.value_or(QString()));
    reveal_->setVisible(file_.has_value());
    export_->setEnabled(exportEnabled());
}

} // namespace vantile
