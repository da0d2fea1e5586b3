/*
 * Presents a PillSlider to assistive technologies as a single slider element with a value
 * interface. Its name is the slider's title and its value text is the slider's joined left and
 * right texts. The range is fixed at 0 to 1, with the slider's step as the smallest step. Each of
 * the increase and decrease actions moves the value by one step through stepBy, which commits at
 * once.
 */
#pragma once

#include "menu/pill_slider.h"

#include <QAccessibleWidget>

namespace vantile {

// The slider as assistive technologies see it: one adjustable element, its children ignored.
class PillAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PillAccessible(PillSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) { }

    // Qt's accessibility factory: this interface for a pill slider, none for anything else.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

    PillSlider* slider() const { return static_cast<PillSlider*>(widget()); }

    // Answers the value interface with this object itself; every other interface type falls back
    // to the widget base.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Reporting no children keeps the painted symbol, texts and knob out of the tree, so the
    // slider reads as one element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return slider()->title();
        case QAccessible::Value:
            return slider()->accessibleValue();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        return {increaseAction(), decreaseAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            slider()->stepBy(1);
        else if (name == decreaseAction())
            slider()->stepBy(-1);
    }

    // Being shown(), the reported value follows the drag position while a drag runs.
    QVariant currentValue() const override { return slider()->shown(); }
    // Only steps change the value from outside.
    void setCurrentValue(const QVariant&) override { }
    QVariant maximumValue() const override { return 1.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return slider()->step(); }
};

} // namespace vantile
