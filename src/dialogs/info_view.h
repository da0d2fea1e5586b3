#pragma once

#include "display/model.h"
#include "ui/coalesced_update.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <map>
#include <optional>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace vantile {

class OvraState;

namespace platform {
class FilePanels;
}
namespace ui {
class SymbolView;
}

// The display-information window's content: facts about the display with the given key, read
// again on every published change, and the export of its EDID to a file.
class InfoView final : public QWidget {
    Q_OBJECT

public:
    InfoView(OvraState& ovra, QString key, platform::FilePanels& panels, QWidget* parent = nullptr);

    // A label and its value.
    struct Row {
        QString label;
        QString value;
        bool operator==(const Row&) const = default;
    };
    // The grid's rows for a listed display, in order.
    static std::vector<Row> rows(OvraState& ovra, const OvraDisplay& display);
    // The name a save panel proposes for the display's EDID.
    static QString proposedFileName(const QString& displayName);

    // Shown rows, read back from the widgets.
    std::vector<Row> shownRows() const;
    bool showsDisplay() const;
    bool exported() const { return exported_; }
    const std::optional<QByteArray>& rawEDID() const { return rawEDID_; }
    QPushButton* exportButton() const { return export_; }
    QLabel* savedLabel() const { return saved_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* disconnectedLabel() const { return disconnected_; }

    void exportEDID(const OvraDisplay& display);
    // Writes the EDID as the file, replacing it whole. Throws an error whose text names the file
    // and the cause.
    static void saveEDID(const std::filesystem::path& file, const QByteArray& bytes);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One builder per area of the window, top to bottom.
    QWidget* buildContent();
    QHBoxLayout* buildHeading();
    QGridLayout* buildFacts();
    QHBoxLayout* buildFooter();
    QWidget* buildSavedMark();

    std::optional<OvraDisplay> listed() const;
    void render();
    void appear(const OvraDisplay& display);

    QPointer<OvraState> ovra_;
    QString key_;
    platform::FilePanels& panels_;
    ui::CoalescedUpdate update_;

    bool exported_ = false;
    std::optional<QByteArray> rawEDID_;
    // The content was on screen at the last render; it appears again after a disconnect.
    bool onScreen_ = false;
    bool panelOpen_ = false;

    QStackedLayout* pages_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* disconnected_ = nullptr;
    ui::SymbolView* symbol_ = nullptr;
    QLabel* name_ = nullptr;
    QGridLayout* grid_ = nullptr;
    // By label: the label and value widgets of every row that was ever shown.
    std::map<QString, std::pair<QLabel*, QLabel*>> cells_;
    QPushButton* export_ = nullptr;
    QWidget* savedRow_ = nullptr;
    QLabel* saved_ = nullptr;
};

} // namespace vantile
