/*
 * Gives buttons tagged with a role their own accessibility interface. setAccessibleRole stores the
 * role as a dynamic property, installs a factory once and discards any interface already made, so
 * Qt's next query builds a ClickedButton. That interface maps the role to a Qt accessible role and
 * reads pressed, checked, selected or expanded state from the button and two more dynamic
 * properties. It turns press and toggle actions into real clicks. setExpanded and setMarked write
 * those properties and send a state-change event only when the value changes.
 */
#include "ui/button_accessibility.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>

#include <mutex>

namespace vantile::ui {

namespace {

// These are dynamic property names on the button; the factory answers only buttons that carry the
// role property.
constexpr const char* kRoleProperty = "vantileAccessibleRole";
constexpr const char* kExpandedProperty = "vantileExpanded";
constexpr const char* kMarkedProperty = "vantileMarked";

// Selector and Choice read as radio buttons and Disclosure as a plain button; both switches fall
// through to check box.
QAccessible::Role roleOf(ButtonRole kind)
{
    switch (kind) {
    case ButtonRole::Selector:
    case ButtonRole::Choice:
        return QAccessible::RadioButton;
    case ButtonRole::Disclosure:
        return QAccessible::Button;
    case ButtonRole::Switch:
    case ButtonRole::OffSwitch:
        break;
    }
    return QAccessible::CheckBox;
}

// The button's text as read aloud: without the mnemonic marks.
QString withoutMnemonic(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Example: "Save && &Quit" reads as "Save & Quit"; a lone "&" at the end is dropped.
        if (text.at(i) == QLatin1Char('&')) {
            // "&&" stands for one "&"; a single one marks the next letter.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                out += text.at(++i);
            continue;
        }
        out += text.at(i);
    }
    return out;
}

class ClickedButton final : public QAccessibleWidget {
public:
    ClickedButton(QAbstractButton* button, ButtonRole kind)
        : QAccessibleWidget(button, roleOf(kind))
        , kind_(kind)
    {
    }

    // A name set on the widget wins; otherwise the name is the visible text.
    QString text(QAccessible::Text t) const override
    {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty())
            text = withoutMnemonic(button()->text());
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QAbstractButton* b = button();
        s.pressed = b->isDown();
        if (kind_ == ButtonRole::Disclosure) {
            s.expandable = true;
            s.expanded = b->property(kExpandedProperty).toBool();
            s.collapsed = !s.expanded;
            return s;
        }
        s.checkable = true;
        // A set mark overrides the button's check for any role but Disclosure. A Choice with no
        // mark reads unchecked, since an invalid QVariant gives false. With no mark, OffSwitch
        // inverts the check.
        if (kind_ == ButtonRole::Choice || b->property(kMarkedProperty).isValid())
            s.checked = b->property(kMarkedProperty).toBool();
        else
            s.checked = kind_ == ButtonRole::OffSwitch ? !b->isChecked() : b->isChecked();
        // Selection follows the button's own check even when a mark decides checked.
        if (kind_ == ButtonRole::Selector) {
            s.selectable = true;
            s.selected = b->isChecked();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        // Disclosure and Choice offer press only; a Selector lists press first so its default
        // action selects, and switches list toggle first. A disabled button lists none of these.
        QStringList names;
        if (widget()->isEnabled()) {
            // The first is the default action.
            if (!toggles())
                names << pressAction();
            else if (kind_ == ButtonRole::Selector)
                names << pressAction() << toggleAction();
            else
                names << toggleAction() << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // Both actions go through click(), so clicked and toggled fire as for a pointer press; on
        // a disabled button the action is swallowed rather than passed to the base.
        if (action == pressAction() || (action == toggleAction() && toggles())) {
            if (widget()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction() || action == toggleAction())
            return {QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    ButtonRole kind() const { return kind_; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    // Selectors and switches also answer the toggle action.
    bool toggles() const { return kind_ != ButtonRole::Disclosure && kind_ != ButtonRole::Choice; }

    ButtonRole kind_;
};

// Returns null for anything that is not a tagged button, so other factories answer it.
QAccessibleInterface* clickedButtons(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button)
        return nullptr;
    const QVariant role = button->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    // The int stored by setAccessibleRole is cast back to the enum.
    return new ClickedButton(button, static_cast<ButtonRole>(role.toInt()));
}

} // namespace

void setAccessibleRole(QAbstractButton* button, ButtonRole role)
{
    // Qt asks the factories installed last first: this one before the widgets' own, which the
    // application object installs when it is made.
    static std::once_flag installed;
    // call_once installs the factory one time, however many buttons are tagged.
    std::call_once(installed, [] { QAccessible::installFactory(clickedButtons); });
    button->setProperty(kRoleProperty, static_cast<int>(role));
    // Setting the text or the check while the button was made announced it, which made Qt's own
    // interface for it (or one of an earlier role); the next question makes this one instead.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
    auto* clicked = dynamic_cast<ClickedButton*>(made);
    // An interface of this class with the same role is kept as it is.
    if (made && (!clicked || clicked->kind() != role))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

namespace {

// Stores the flag and tells assistive technology which of its states changed.
void setFlag(QAbstractButton* button, const char* property, bool on, QAccessible::State changed)
{
    const QVariant was = button->property(property);
    // An unset property counts as a change even when turning off, so the first call always stores
    // and announces.
    if (was.isValid() && was.toBool() == on)
        return;
    button->setProperty(property, on);
    // The value is stored even with no assistive client, so that state() can read it later.
    if (!QAccessible::isActive())
        return;
    QAccessibleStateChangeEvent event(button, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void setExpanded(QAbstractButton* button, bool expanded)
{
    QAccessible::State changed;
    // Both bits are marked, since state() reports collapsed as the inverse of expanded.
    changed.expanded = true;
    changed.collapsed = true;
    setFlag(button, kExpandedProperty, expanded, changed);
}

void setMarked(QAbstractButton* button, bool marked)
{
    QAccessible::State changed;
    changed.checked = true;
    setFlag(button, kMarkedProperty, marked, changed);
}

} // namespace vantile::ui
