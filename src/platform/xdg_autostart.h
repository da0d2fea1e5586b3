#pragma once

#include "platform/shell_services.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantile::platform {

// The login item as a desktop entry in the user's autostart folder, which desktops that follow
// the freedesktop autostart rules start at login. The folder and the executable are given, so
// nothing here looks at the real environment.
class XdgAutostart final : public LoginItems {
public:
    static constexpr const char* kEntryName = "vantile.desktop";

    XdgAutostart(std::filesystem::path folder, std::string executable);

    // Writes the entry whole or not at all. A path with a line break is refused: no launcher
    // would read such an entry back as the same program.
    void registerItem() override;
    // Removing an entry that is not there succeeds.
    void unregisterItem() override;
    // Enabled when the entry exists, is neither hidden nor switched off, and runs this
    // executable; the desktop never asks for approval, so otherwise it is not registered.
    LoginItemStatus status() override;
    // Nothing to approve on this desktop.
    void openApprovalSettings() override { }

    std::filesystem::path entryPath() const { return folder_ / kEntryName; }

    // The value of an Exec key that runs exactly this program: quoted and escaped as the
    // desktop entry rules ask, then escaped as any string value of the file.
    static std::string execValue(const std::string& executable);
    // The arguments an Exec value runs, read back by the same rules; none when it is malformed.
    static std::optional<std::vector<std::string>> execArguments(const std::string& value);

    // $XDG_CONFIG_HOME/autostart, else ~/.config/autostart; empty when neither is known.
    static std::filesystem::path defaultFolder();

private:
    std::filesystem::path folder_;
    std::string executable_;
};

} // namespace vantile::platform
