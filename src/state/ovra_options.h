/*
 * Holds seven on-off view settings as Qt properties, each cached in a private field, stored in the
 * UserDefaults given to the constructor under its own key, and announced by its own signal that
 * carries the new value. The getters return only the cached fields. A private write helper takes a
 * field, the new value, its key and its signal as a member pointer, so all seven options can share
 * one write path.
 */
#pragma once

#include "state/user_defaults.h"

#include <QObject>
#include <QString>

namespace vantile {

// The application's on-off settings. Each is read once at construction and written through
// to the user defaults on every change; every write emits its signal, also when the value
// stays the same. Main thread only.
class OvraOptions : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
    Q_PROPERTY(bool resolution READ resolution WRITE setResolution NOTIFY resolutionChanged)
    Q_PROPERTY(bool hardware READ hardware WRITE setHardware NOTIFY hardwareChanged)
    Q_PROPERTY(bool pinMenu READ pinMenu WRITE setPinMenu NOTIFY pinMenuChanged)
    Q_PROPERTY(bool dockForSettings READ dockForSettings WRITE setDockForSettings NOTIFY dockForSettingsChanged)
    Q_PROPERTY(bool shortcuts READ shortcuts WRITE setShortcuts NOTIFY shortcutsChanged)
    Q_PROPERTY(bool detailed READ detailed WRITE setDetailed NOTIFY detailedChanged)

public:
    // The keys under which the options are stored; they differ from the property names.
    static constexpr const char* kBrightnessKey = "showBrightness";
    static constexpr const char* kResolutionKey = "showResolution";
    static constexpr const char* kHardwareKey = "showHardware";
    static constexpr const char* kPinMenuKey = "pinMenu";
    static constexpr const char* kDockForSettingsKey = "dockForSettings";
    static constexpr const char* kShortcutsKey = "enableShortcuts";
    static constexpr const char* kDetailedKey = "showDetails";

    // The defaults are held by reference and not owned, so they must outlive the options.
    explicit OvraOptions(UserDefaults& defaults, QObject* parent = nullptr);

    UserDefaults& defaults() const { return defaults_; }

    bool brightness() const { return brightness_; }
    bool resolution() const { return resolution_; }
    bool hardware() const { return hardware_; }
    bool pinMenu() const { return pinMenu_; }
    bool dockForSettings() const { return dockForSettings_; }
    bool shortcuts() const { return shortcuts_; }
    bool detailed() const { return detailed_; }

    void setBrightness(bool on);
    void setResolution(bool on);
    void setHardware(bool on);
    void setPinMenu(bool on);
    void setDockForSettings(bool on);
    void setShortcuts(bool on);
    void setDetailed(bool on);

signals:
    void brightnessChanged(bool on);
    void resolutionChanged(bool on);
    void hardwareChanged(bool on);
    void pinMenuChanged(bool on);
    void dockForSettingsChanged(bool on);
    void shortcutsChanged(bool on);
    void detailedChanged(bool on);

private:
    // The member pointer names which of the seven bool signals to emit, for example
    // &OvraOptions::pinMenuChanged with kPinMenuKey and pinMenu_.
    void write(bool& field, bool on, const char* key, void (OvraOptions::*changed)(bool));

    UserDefaults& defaults_;
    // These stay false only until the constructor has read the stored values.
    bool brightness_ = false;
    bool resolution_ = false;
    bool hardware_ = false;
    bool pinMenu_ = false;
    bool dockForSettings_ = false;
    bool shortcuts_ = false;
    bool detailed_ = false;
};

} // namespace vantile
