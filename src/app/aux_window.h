#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace vantile {

// How an auxiliary window looks: its title, content size, style bits, minimum content size,
// whether it floats above ordinary windows, and the name its frame is saved under.
struct WindowSpec {
    enum Style { Titled = 1, Closable = 2, Miniaturizable = 4, Resizable = 8 };

    QString title;
    QSize size;
    int style = Titled;
    std::optional<QSize> minimumSize;
    bool floating = false;
    QString autosaveName;

    bool operator==(const WindowSpec&) const = default;
};

// The window an auxiliary view lives in. It tells its owner before it closes; a window
// without a close button closes only when the application closes it.
class AuxWindow final : public QWidget {
    Q_OBJECT

public:
    AuxWindow(const WindowSpec& shape, QWidget* content, std::function<void(AuxWindow*)> willClose);

    const WindowSpec& windowSpec() const { return spec_; }
    QWidget* content() const { return content_; }

    // Closes the window whatever its style.
    void closeWindow();

    // Told when the window moves or changes size while it is shown.
    std::function<void()> onFrameChange;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A fixed window grows with its content (a row that appears later is never cut).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The fixed window's size: the table's, never shorter than the content needs.
    void fitFixedSize();
    WindowSpec spec_;
    QWidget* content_ = nullptr;
    std::function<void(AuxWindow*)> willClose_;
    bool closing_ = false;
    bool closed_ = false;
};

} // namespace vantile
