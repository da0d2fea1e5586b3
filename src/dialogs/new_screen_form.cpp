/*
 * Builds the form for creating a virtual screen, top to bottom, in the constructor, then keeps two
 * derived parts current. The desktop picker is rebuilt from OvraState's displays each time
 * displaysChanged fires. The backing line is recomputed on every edit of width, height or the
 * HiDPI toggle. mirrorKey_ is the state shared by prefill, the picker and create(): prefillTwin
 * seeds it, the picker's activated handler replaces it, and renderPicker selects the entry whose
 * data matches it. create() passes the fields to OvraState::createVirtualScreen and calls the
 * close callback only when that call does not throw; any thrown text lands in the error line.
 */
#include "dialogs/new_screen_form.h"

#include "state/ovra_state.h"
#include "ui/coalesced_update.h"
#include "ui/style.h"
#include "ui/symbol_view.h"
#include "ui/symbols.h"
#include "ui/whole_number.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantile {
namespace {

// Shared separator: backingText joins with it and the size menu splits on it, so every commonSizes
// entry must use exactly this spaced form or the split yields a single part.
const QString kTimes = QStringLiteral(" \u00D7 ");

// Title for one row of the fields grid, in the 13-point system font.
QLabel* rowTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::systemFont(13));
    return label;
}


} // namespace

// Each entry is "width × height" joined by kTimes, so buildSizesButton can split it back into the
// two fields; the last entry is a portrait size.
QStringList NewScreenForm::commonSizes()
{
    return {QStringLiteral("1280 \u00D7 720"), QStringLiteral("1920 \u00D7 1080"), QStringLiteral("2560 \u00D7 1440"),
            QStringLiteral("3440 \u00D7 1440"), QStringLiteral("1080 \u00D7 1920")};
}

// The range is checked on the typed logical size, before doubling. For example, "1920", "1080"
// with HiDPI gives "3840 × 2160 backing pixels · 60 Hz", and "8192" with HiDPI still passes and
// yields 16384. Empty text, "0", "9000" or non-digits give nullopt.
std::optional<QString> NewScreenForm::backingText(const QString& width, const QString& height, bool hiDPI)
{
    const std::optional<std::int64_t> w = ui::parseWholeNumber(width);
    const std::optional<std::int64_t> h = ui::parseWholeNumber(height);
    auto inRange = [](std::int64_t v) { return v >= 1 && v <= kLargestBacking; };
    if (!w || !h || !inRange(*w) || !inRange(*h))
        return std::nullopt;
    const std::int64_t scale = hiDPI ? 2 : 1;
    // Plain digits, never grouped, whatever the locale.
    return QString::number(*w * scale) + kTimes + QString::number(*h * scale) + QStringLiteral(" backing pixels \u00B7 60 Hz");
}

// Order matters here. prefillTwin writes into fields that buildFields and buildSizeRow create.
// renderPicker runs after prefillTwin so the seeded mirrorKey_ is selected. The missing-screens
// check runs after buildButtons because it disables create_.
NewScreenForm::NewScreenForm(OvraState& ovra, std::function<void()> close, std::optional<OvraDisplay> target,
                             QWidget* parent)
    : QWidget(parent)
    , ovra_(&ovra)
    , close_(std::move(close))
    , target_(std::move(target))
    , pickerUpdate_(this, [this] { renderPicker(); })
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->addLayout(buildHeading());
    column->addLayout(buildFields());
    column->addWidget(buildBackingLine());
    reconnect_ = new QCheckBox(tr("Reconnect this virtual screen when Vantile opens"), this);
    column->addWidget(reconnect_);
    column->addWidget(buildErrorLine());
    column->addStretch(1);
    column->addLayout(buildButtons());
    prefillTwin();

    // The signal only files a request with pickerUpdate_, which the constructor bound to
    // renderPicker.
    connect(&ovra, &OvraState::displaysChanged, this, [this] { pickerUpdate_.request(); });
    // The first fill is immediate, so the picker has its entries before the form is shown.
    renderPicker();
    renderBacking();
    // A desktop without virtual screens says so before anything is typed.
    if (const std::optional<QString> missing = ovra.virtualScreensMissing()) {
        // Nothing in this form enables create_ again after this, so the form stays unable to
        // create while the message stands.
        setError(missing);
        create_->setEnabled(false);
    }
}

QHBoxLayout* NewScreenForm::buildHeading()
{
    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    // A 20-point symbol inside a fixed 24×24 box keeps the heading height steady.
    auto* symbol = new ui::SymbolView(QStringLiteral("display.2"), this);
    symbol->setSymbolSize(20);
    symbol->setFixedSize(24, 24);
    heading->addWidget(symbol);
    auto* title = new QLabel(tr("Create Virtual Screen"), this);
    // Takes only the pixel size of the Title2 style and draws it in the bold system font.
    title->setFont(ui::systemFont(ui::textFont(ui::TextStyle::Title2).pixelSize(), QFont::Bold));
    heading->addWidget(title, 1);
    return heading;
}

QGridLayout* NewScreenForm::buildFields()
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(15);
    grid->setVerticalSpacing(12);
    // Row titles stay left-aligned and vertically centred beside taller controls such as the size
    // row.
    const Qt::Alignment leading = Qt::AlignLeft | Qt::AlignVCenter;

    grid->addWidget(rowTitle(tr("Name"), this), 0, 0, leading);
    name_ = new QLineEdit(this);
    name_->setPlaceholderText(tr("Vantile Display"));
    // Named by its row's label, as a screen reader reads the grid.
    name_->setAccessibleName(tr("Name"));
    grid->addWidget(name_, 0, 1);

    grid->addWidget(rowTitle(tr("Resolution"), this), 1, 0, leading);
    grid->addLayout(buildSizeRow(), 1, 1);

    grid->addWidget(rowTitle(tr("Pixel density"), this), 2, 0, leading);
    hiDPI_ = new QCheckBox(tr("High Resolution (HiDPI)"), this);
    // HiDPI starts checked, so the first backing line shows doubled sizes.
    hiDPI_->setChecked(true);
    grid->addWidget(hiDPI_, 2, 1);
    connect(hiDPI_, &QCheckBox::toggled, this, &NewScreenForm::renderBacking);

    grid->addWidget(rowTitle(tr("Desktop"), this), 3, 0, leading);
    desktop_ = new QComboBox(this);
    desktop_->setAccessibleName(tr("Desktop"));
    grid->addWidget(desktop_, 3, 1);
    // activated fires only on a user's choice, not on renderPicker's setCurrentIndex, so a rebuild
    // never overwrites mirrorKey_. The first entry carries an empty key, which means extend the
    // desktop.
    connect(desktop_, &QComboBox::activated, this, [this](int index) {
        mirrorKey_ = desktop_->itemData(index).toString();
    });
    grid->setColumnStretch(1, 1);
    return grid;
}

QHBoxLayout* NewScreenForm::buildSizeRow()
{
    auto* size = new QHBoxLayout;
    size->setSpacing(6);
    // Default sizes are already filled, so the backing line has something to show at once.
    width_ = new QLineEdit(QStringLiteral("1920"), this);
    width_->setPlaceholderText(tr("Width"));
    width_->setAccessibleName(tr("Logical width"));
    size->addWidget(width_, 1);
    auto* times = new QLabel(QStringLiteral("\u00D7"), this);
    QPalette secondary = times->palette();
    // The × takes the secondary label colour derived from the form's own palette.
    secondary.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette()));
    times->setPalette(secondary);
    size->addWidget(times);
    height_ = new QLineEdit(QStringLiteral("1080"), this);
    height_->setPlaceholderText(tr("Height"));
    height_->setAccessibleName(tr("Logical height"));
    size->addWidget(height_, 1);
    size->addWidget(buildSizesButton());
    // Every keystroke in either field recomputes the backing line.
    connect(width_, &QLineEdit::textChanged, this, &NewScreenForm::renderBacking);
    connect(height_, &QLineEdit::textChanged, this, &NewScreenForm::renderBacking);
    return size;
}

QToolButton* NewScreenForm::buildSizesButton()
{
    sizes_ = new QToolButton(this);
    sizes_->setIcon(ui::Symbols::icon(QStringLiteral("chevron.down")));
    sizes_->setToolTip(tr("Common sizes"));
    sizes_->setAccessibleName(tr("Common sizes"));
    sizes_->setAutoRaise(true);
    sizes_->setPopupMode(QToolButton::InstantPopup);
    // Hides the arrow Qt draws for a menu button, since the icon is already a chevron.
    sizes_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(sizes_);
    for (const QString& common : commonSizes()) {
        // Plain text: '&' would mark a shortcut.
        QAction* action = menu->addAction(QString(common).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(action, &QAction::triggered, this, [this, common] {
            // For example, "2560 × 1440" splits into "2560" and "1440". value() gives an empty
            // string for a missing part. setText fires textChanged, so the backing line follows.
            const QStringList parts = common.split(kTimes);
            width_->setText(parts.value(0));
            height_->setText(parts.value(1));
        });
    }
    sizes_->setMenu(menu);
    return sizes_;
}

QLabel* NewScreenForm::buildBackingLine()
{
    backing_ = new QLabel(this);
    backing_->setFont(ui::textFont(ui::TextStyle::Caption));
    QPalette caption = backing_->palette();
    caption.setColor(QPalette::WindowText, ui::labelColor(ui::Label::Secondary, palette()));
    backing_->setPalette(caption);
    return backing_;
}

QLabel* NewScreenForm::buildErrorLine()
{
    error_ = new QLabel(this);
    error_->setFont(ui::systemFont(12));
    error_->setTextFormat(Qt::PlainText);
    error_->setWordWrap(true);
    QPalette red = error_->palette();
    // The error colour is a fixed red, not taken from the palette.
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x3B, 0x30));
    error_->setPalette(red);
    // Hidden until setError receives text.
    error_->hide();
    return error_;
}

QHBoxLayout* NewScreenForm::buildButtons()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(tr("Cancel"), this);
    create_ = new QPushButton(tr("Create"), this);
    create_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(create_);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    connect(create_, &QPushButton::clicked, this, &NewScreenForm::create);
    // Escape clicks Cancel, so it goes through the same close_ path as the button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cancel_, &QPushButton::click);
    // Both Return and keypad Enter click Create. Clicking a disabled button does nothing, so these
    // keys are blocked too while Create is disabled.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, create_, &QPushButton::click);
    }
    return buttons;
}

void NewScreenForm::prefillTwin()
{
    // A mirrored HiDPI twin of the target: its name, its current size, mirrored onto it.
    if (target_) {
        // The twin mirrors onto its template. renderPicker keeps the target listed even while it
        // mirrors, so findData can select it.
        mirrorKey_ = target_->key;
        name_->setText(target_->name + QStringLiteral(" HiDPI"));
        // Without a current mode, the default 1920 × 1080 stays in the fields.
        if (target_->current) {
            width_->setText(QString::number(target_->current->width));
            height_->setText(QString::number(target_->current->height));
        }
    }
}

void NewScreenForm::renderPicker()
{
    // ovra_ is a QPointer and reads null once the OvraState is gone.
    if (!ovra_)
        return;
    // The first entry is always "Extend desktop", with an empty key.
    QList<std::pair<QString, QString>> items{{tr("Extend desktop"), QString()}};
    for (const OvraDisplay& d : ovra_->displays()) {
        // Virtual displays are never offered as mirror destinations.
        if (ovra_->isVirtual(d.id))
            continue;
        // The template stays offered even while it mirrors another display, so that the
        // choice prefilled for it shows.
        const bool isTarget = target_ && d.key == target_->key;
        // A display already mirroring another is left out, unless it is the target.
        if (d.mirrorSource && !isTarget)
            continue;
        items.append({tr("Mirror onto %1").arg(d.name), d.key});
    }
    // Updated in place; an open picker and the chosen display survive.
    bool same = desktop_->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = desktop_->itemText(i) == items[i].first && desktop_->itemData(i).toString() == items[i].second;
    if (!same) {
        desktop_->clear();
        for (const auto& [text, key] : items)
            desktop_->addItem(text, key);
    }
    // findData returns -1 when mirrorKey_ is no longer listed. That leaves no entry selected,
    // while mirrorKey_ keeps its value.
    desktop_->setCurrentIndex(desktop_->findData(mirrorKey_));
}

void NewScreenForm::renderBacking()
{
    // A hidden label takes no room in the column, so an invalid size leaves no blank gap.
    const std::optional<QString> text = backingText(width_->text(), height_->text(), hiDPI_->isChecked());
    backing_->setText(text.value_or(QString()));
    backing_->setVisible(text.has_value());
}

// nullopt hides the line and returns before any resizing. Text shows the line and may grow the
// window.
void NewScreenForm::setError(const std::optional<QString>& text)
{
    error_->setText(text.value_or(QString()));
    error_->setVisible(text.has_value());
    if (!text)
        return;
    // The window grows taller when the line needs more room than it has.
    QWidget* window = this->window();
    // Activating the layout first makes the new text count in the size hints measured next.
    if (layout())
        layout()->activate();
    // heightForWidth returns -1 when no height-for-width applies, so the minimum size hint is used
    // instead. For example, a form 300 tall that needs 340 grows the window by 40.
    const int needed = heightForWidth(width()) > 0 ? heightForWidth(width()) : minimumSizeHint().height();
    if (needed > height() && window) {
        const int grow = needed - height();
        // When minimum and maximum heights are equal, resize could not exceed the maximum, so the
        // fixed height is set anew.
        if (window->minimumHeight() == window->maximumHeight())
            window->setFixedHeight(window->height() + grow);
        else
            window->resize(window->width(), window->height() + grow);
    }
}

void NewScreenForm::create()
{
    // The form can outlive the OvraState it was opened for.
    if (!ovra_)
        return;
    OvraState& ovra = *ovra_;
    const std::optional<std::int64_t> width = ui::parseWholeNumber(width_->text());
    const std::optional<std::int64_t> height = ui::parseWholeNumber(height_->text());
    // Only the whole-number form is checked here. Any range is left to createVirtualScreen, whose
    // exception text is shown.
    if (!width || !height) {
        setError(tr("Enter a whole number for the width and height."));
        return;
    }
    try {
        // An empty mirrorKey_ is passed through as is and means extend the desktop.
        ovra.createVirtualScreen(*width, *height, hiDPI_->isChecked(), name_->text(), reconnect_->isChecked(), mirrorKey_);
    } catch (const std::exception& error) {
        setError(QString::fromUtf8(error.what()));
        return;
    }
    // Reached only after success; on failure the form stays open with the error shown.
    if (close_)
        close_();
}

} // namespace vantile
