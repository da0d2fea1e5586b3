/*
 * Declares the widget that edits one display's override. It keeps its working state in plain
 * members: optional original and replacement byte blocks, the list of modes, the last status text
 * and the exported file path. Read-only getters expose that state, and accessors hand out every
 * child widget. The shared OvraState is held through a guarded pointer. The file panels and the
 * file manager are held by reference and not owned, so both must outlive the form. Building is
 * split into one private helper per area, each adding to the column layout, while the footer comes
 * back as its own row layout.
 */
#pragma once

#include "overrides/display_override.h"
#include "display/model.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// Forward declarations suffice because the form holds these widgets only by pointer.
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace vantile {

class OvraState;

namespace platform {
class FileManager;
class FilePanels;
}

// The display-override window's content: collects a model name, custom modes and EDIDs for the
// display value it was opened with and exports them through DisplayOverride into a folder the
// person chooses. Every outcome lands in the form's own status line.
class OverrideForm final : public QWidget {
    Q_OBJECT

public:
    using Mode = DisplayOverride::Mode;
    using Bytes = DisplayOverride::Bytes;

    // The form's display member is const, so once the constructor sets it the form stays tied to
    // that one display for its whole life.
    OverrideForm(OvraState& ovra, OvraDisplay screen, std::function<void()> close, platform::FilePanels& panels,
                 platform::FileManager& files, QWidget* parent = nullptr);

    // A size field's number when it reads as a whole number within [lowest, highest].
    static std::optional<std::int64_t> sizeField(const QString& text, std::int64_t lowest, std::int64_t highest);

    void add();
    void generateScaledSizes();
    void removeMode(const Mode& mode);
    void chooseEDID();
    void clearReplacement();
    void exportOverride();
    void showExport();

    bool exportEnabled() const;
    const std::optional<Bytes>& original() const { return original_; }
    const std::optional<Bytes>& replacement() const { return replacement_; }
    const std::vector<Mode>& modes() const { return modes_; }
    const std::optional<QString>& message() const { return message_; }
    const std::optional<std::filesystem::path>& file() const { return file_; }

    // Each accessor returns a raw child-widget pointer. The fields start as nullptr, so a caller
    // gets null until the widget has been created.
    QLineEdit* nameField() const { return name_; }
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QCheckBox* hidpiSwitch() const { return hidpi_; }
    QLabel* identityLabel() const { return identity_; }
    QLabel* countLabel() const { return count_; }
    QLabel* messageLabel() const { return messageLabel_; }
    QListWidget* modeList() const { return list_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* revealButton() const { return reveal_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* generateButton() const { return generate_; }
    QPushButton* addButton() const { return addButton_; }
    QPushButton* closeButton() const { return closeButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One builder per area of the form, top to bottom.
    void buildIdentity(QVBoxLayout* column);
    void buildModes(QVBoxLayout* column);
    void buildEDID(QVBoxLayout* column);
    void buildOutcome(QVBoxLayout* column);
    QHBoxLayout* buildFooter();

    void appear();
    void render();
    void appendModeRow(const Mode& mode);
    void setMessage(std::optional<QString> text);
    bool stillListed() const;

    // QPointer resets itself to null when the OvraState object is destroyed, so each use has to
    // check it first.
    QPointer<OvraState> ovra_;
    const OvraDisplay screen_;
    std::function<void()> close_;
    platform::FilePanels& panels_;
    platform::FileManager& files_;

    // An empty optional means no bytes are held at all, which differs from holding a zero-length
    // byte block.
    std::optional<Bytes> original_;
    std::optional<Bytes> replacement_;
    std::vector<Mode> modes_;
    std::optional<QString> message_;
    std::optional<std::filesystem::path> file_;
    bool panelOpen_ = false;

    QLabel* identity_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QCheckBox* hidpi_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* generate_ = nullptr;
    QLabel* count_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* clear_ = nullptr;
    QLabel* messageLabel_ = nullptr;
    QPushButton* reveal_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace vantile
