#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vantile::settings {

// A titled group of a settings page: the title above a softly filled, outlined box that holds
// the group's content.
class PrefGroup final : public QWidget {
    Q_OBJECT

public:
    explicit PrefGroup(const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QWidget* box() const { return box_; }
    // The box's content column (spacing 10, padded 12).
    QVBoxLayout* content() const { return content_; }

private:
    QString title_;
    QLabel* titleLabel_ = nullptr;
    QWidget* box_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

} // namespace vantile::settings
