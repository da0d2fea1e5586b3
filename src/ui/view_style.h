#pragma once

#include <QProxyStyle>

namespace vantile::ui {

// The desktop's own style, with push buttons that keep room around their text: some styles
// (and some themes' fonts) leave a button's text touching its frame.
class PaddedButtonStyle final : public QProxyStyle {
    Q_OBJECT

public:
    // The room on each side of a push button's text and icon, frame included.
    static constexpr int kTextPadding = 12;

    // key: the style to wrap, by name; the application's current one unless given.
    explicit PaddedButtonStyle(const QString& key = {});

    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
};

// Puts the padded style in place of the application's style.
void installViewStyle();

} // namespace vantile::ui
