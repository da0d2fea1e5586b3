#pragma once

#include "display/model.h"

#include <QPointer>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QProgressBar;
class QSlider;
class QLabel;
class QMenu;
class QPushButton;

namespace vantile {
class OvraOptions;
class OvraState;
}

namespace vantile::settings {

class PrefGroup;

// A percentage for a fraction 0…1: rounded to the nearest whole number, halves away from zero.
QString percentText(double value);

// The Displays page of one listed display: its current mode, the custom-resolution tools,
// mirroring, and the footer. Built for one display (identifier and key) and then updated in
// place with the display as listed at each refresh.
class DisplayOptionsPage final : public QWidget {
    Q_OBJECT

public:
    DisplayOptionsPage(OvraState& ovra, OvraOptions& options, const OvraDisplay& display, QWidget* parent = nullptr);

    DisplayID displayID() const { return display_.id; }
    const QString& displayKey() const { return display_.key; }

    void refresh(const OvraDisplay& display);

    PrefGroup* brightnessGroup() const { return brightnessGroup_; }
    QWidget* readingRow() const { return reading_; }
    QSlider* brightnessSlider() const { return slider_; }
    QLabel* percentLabel() const { return percent_; }
    QLabel* methodLabel() const { return method_; }
    PrefGroup* modeGroup() const { return modeGroup_; }
    PrefGroup* customGroup() const { return customGroup_; }
    PrefGroup* mirrorGroup() const { return mirrorGroup_; }
    QWidget* resolutionRow() const { return resolutionRow_; }
    QWidget* rateRow() const { return rateRow_; }
    QWidget* backingRow() const { return backingRow_; }
    QLabel* resolutionValue() const { return resolutionValue_; }
    QLabel* rateValue() const { return rateValue_; }
    QLabel* backingValue() const { return backingValue_; }
    QPushButton* chooseModeButton() const { return chooseMode_; }
    QPushButton* favoriteButton() const { return favorite_; }
    QPushButton* mirrorButton() const { return mirrorButton_; }
    QMenu* mirrorMenu() const { return mirrorMenu_; }
    QPushButton* pictureInPictureButton() const { return pictureInPicture_; }
    QPushButton* stopStreamingButton() const { return stopStreaming_; }
    QPushButton* informationButton() const { return information_; }
    QPushButton* openMenuButton() const { return openMenu_; }

    // Fills the mirror menu for the displays listed now; runs whenever the menu opens.
    void fillMirrorMenu();

private:
    static constexpr int kSliderSteps = 1000;
    // One builder per area of the page, top to bottom.
    PrefGroup* buildBrightnessGroup();
    QWidget* buildReadingRow(QWidget* box);
    QWidget* buildBrightnessRow(QWidget* box);
    PrefGroup* buildModeGroup();
    PrefGroup* buildCustomGroup();
    PrefGroup* buildMirrorGroup();
    QHBoxLayout* buildFooter();

    void refreshBrightness();
    // The display as listed now under this page's identifier and key.
    std::optional<OvraDisplay> listed() const;

    QPointer<OvraState> ovra_;
    QPointer<OvraOptions> options_;
    OvraDisplay display_;

    PrefGroup* brightnessGroup_ = nullptr;
    QWidget* reading_ = nullptr;
    QWidget* brightnessRow_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* percent_ = nullptr;
    QLabel* method_ = nullptr;
    // Set while the page moves the slider itself, so that no write goes back.
    bool showingSample_ = false;

    PrefGroup* modeGroup_ = nullptr;
    QWidget* resolutionRow_ = nullptr;
    QWidget* rateRow_ = nullptr;
    QWidget* backingRow_ = nullptr;
    QWidget* modeButtons_ = nullptr;
    QLabel* resolutionValue_ = nullptr;
    QLabel* rateValue_ = nullptr;
    QLabel* backingValue_ = nullptr;
    QPushButton* chooseMode_ = nullptr;
    QPushButton* favorite_ = nullptr;
    QString favoriteSymbol_;

    PrefGroup* customGroup_ = nullptr;
    PrefGroup* mirrorGroup_ = nullptr;
    QPushButton* mirrorButton_ = nullptr;
    QMenu* mirrorMenu_ = nullptr;
    QPushButton* pictureInPicture_ = nullptr;
    QPushButton* stopStreaming_ = nullptr;

    QPushButton* information_ = nullptr;
    QPushButton* openMenu_ = nullptr;
};

} // namespace vantile::settings
