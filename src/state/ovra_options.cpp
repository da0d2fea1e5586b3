#include "state/ovra_options.h"

#include <QVariantMap>

namespace vantile {
namespace {

QVariantMap registeredDefaults()
{
    // Registered only, never stored: an option the user never touched follows this table.
    return {
        {QString::fromLatin1(OvraOptions::kBrightnessKey), true},
        {QString::fromLatin1(OvraOptions::kResolutionKey), true},
        {QString::fromLatin1(OvraOptions::kHardwareKey), true},
        {QString::fromLatin1(OvraOptions::kDockForSettingsKey), true},
    };
}

} // namespace

OvraOptions::OvraOptions(UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , defaults_(defaults)
{
    defaults_.registerDefaults(registeredDefaults());
    auto read = [this](const char* key) { return defaults_.boolForKey(QString::fromLatin1(key)); };
    brightness_ = read(kBrightnessKey);
    resolution_ = read(kResolutionKey);
    hardware_ = read(kHardwareKey);
    pinMenu_ = read(kPinMenuKey);
    dockForSettings_ = read(kDockForSettingsKey);
    shortcuts_ = read(kShortcutsKey);
    detailed_ = read(kDetailedKey);
}

void OvraOptions::write(bool& field, bool on, const char* key, void (OvraOptions::*changed)(bool))
{
    // Written even when unchanged, so that a value the user chose is stored from now on. A value
    // the file did not take stays as it was, and the views show that again.
    if (defaults_.setBool(on, QString::fromLatin1(key))) {
        field = on;
    }
    emit(this->*changed)(field);
}

void OvraOptions::setBrightness(bool on)
{
    write(brightness_, on, kBrightnessKey, &OvraOptions::brightnessChanged);
}

void OvraOptions::setResolution(bool on)
{
    write(resolution_, on, kResolutionKey, &OvraOptions::resolutionChanged);
}

void OvraOptions::setHardware(bool on)
{
    write(hardware_, on, kHardwareKey, &OvraOptions::hardwareChanged);
}

void OvraOptions::setPinMenu(bool on)
{
    write(pinMenu_, on, kPinMenuKey, &OvraOptions::pinMenuChanged);
}

void OvraOptions::setDockForSettings(bool on)
{
    write(dockForSettings_, on, kDockForSettingsKey, &OvraOptions::dockForSettingsChanged);
}

void OvraOptions::setShortcuts(bool on)
{
    write(shortcuts_, on, kShortcutsKey, &OvraOptions::shortcutsChanged);
}

void OvraOptions::setDetailed(bool on)
{
    write(detailed_, on, kDetailedKey, &OvraOptions::detailedChanged);
}

} // namespace vantile
