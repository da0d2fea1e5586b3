/*
 * Maps each settings page to its sidebar title and to the name of its sidebar symbol; each switch
 * has a case for all five enumerators.
 */
#include "settings/preference_page.h"

namespace vantile::settings {

QString rawValue(PreferencePage page)
{
    switch (page) {
    case PreferencePage::displays:
        return QStringLiteral("Displays");
    case PreferencePage::application:
        return QStringLiteral("Application");
    case PreferencePage::menu:
        return QStringLiteral("Menu");
    case PreferencePage::keyboard:
        return QStringLiteral("Keyboard");
    case PreferencePage::about:
        return QStringLiteral("About");
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer, which
    // gets an empty title.
    return {};
}

QString sidebarSymbol(PreferencePage page)
{
    switch (page) {
    case PreferencePage::displays:
        return QStringLiteral("display.2");
    case PreferencePage::application:
        return QStringLiteral("switch.2");
    case PreferencePage::menu:
        return QStringLiteral("menubar.rectangle");
    case PreferencePage::keyboard:
        return QStringLiteral("keyboard");
    case PreferencePage::about:
        return QStringLiteral("tag");
    }
    // The same empty fallback as rawValue for a value outside the enumeration.
    return {};
}

} // namespace vantile::settings
