#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantile {

// Where the parts of a pill slider lie for a width and a shown value (logical pixels).
struct PillGeometry {
    double track = 0;    // usable width, inset 10 at each end
    double knob = 0;     // centre of the knob
    double fill = 0;     // width of the filled part from the leading edge
    double leading = 0;  // space before the label row
    double trailing = 0; // space after the label row
};
PillGeometry pillGeometry(double width, double shown, bool hasRightText);

// The position 0...1 under a pointer at x.
double pillPosition(double width, double x);
// A value as the slider shows it: within 0...1, and 0 for a value that is not finite.
double pillClamp(double value);
// The default left text: the whole percentage, halves away from zero.
QString wholePercent(double value);

// The capsule slider of the menu panel: a symbol and two texts inside, a fill up to a round
// knob. Values run from 0 to 1. A drag (a plain click is one) reports every position through
// `live` and the end position through `commit`; a key or assistive step commits at once.
// While a drag runs the knob follows the pointer, whatever the owner sets as value.
class PillSlider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 21;
    using Text = std::function<QString(double)>;
    using Report = std::function<void(double)>;

    PillSlider(QString title, QString symbol, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setSymbol(const QString& symbol);
    void setValue(double value);
    void setLeftText(Text text);
    void setRightText(Text text);
    void setStep(double step) { step_ = step; }
    void setLive(Report live) { live_ = std::move(live); }
    void setCommit(Report commit) { commit_ = std::move(commit); }

    QString title() const { return title_; }
    QString symbol() const { return symbol_; }
    double value() const { return value_; }
    double step() const { return step_; }
    std::optional<double> dragValue() const { return dragValue_; }
    bool pointerHover() const { return pointerHover_; }
    // The value drawn now: the drag position while dragging, else the owner's value, clamped.
    double shown() const;
    QString leftText() const;
    QString rightText() const;
    // What assistive technologies read as the value: both texts joined by a space.
    QString accessibleValue() const;
    PillGeometry geometry() const;
    bool isDark() const;

    // The shown value moved by that many steps (one up is +1), committed; kEveryStep and
    // -kEveryStep reach the ends. Nothing when disabled.
    static constexpr int kEveryStep = 1 << 20;
    void stepBy(int direction);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dragTo(double x);
    void notifyValue();

    QString title_;
    QString symbol_;
    double value_ = 0;
    Text leftText_;
    Text rightText_;
    double step_ = 0.05;
    Report live_;
    Report commit_;
    std::optional<double> dragValue_;
    bool pointerHover_ = false;
};

} // namespace vantile
