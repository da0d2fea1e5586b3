#pragma once

#include <QString>

#include <array>

namespace vantile::settings {

// The settings pages, in sidebar order.
enum class PreferencePage { displays, application, menu, keyboard, about };

inline constexpr std::array<PreferencePage, 5> kPreferencePages = {
    PreferencePage::displays, PreferencePage::application, PreferencePage::menu, PreferencePage::keyboard,
    PreferencePage::about};

// The sidebar title, which also names the page.
QString rawValue(PreferencePage page);
QString sidebarSymbol(PreferencePage page);

} // namespace vantile::settings
