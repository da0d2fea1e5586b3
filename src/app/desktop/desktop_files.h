#pragma once

#include "platform/file_panels.h"

#include <QDBusConnection>
#include <QString>

namespace vantile {

// File panels on the desktop's own file dialog. A panel opens modal to its parent window and
// answers from its finished signal, so no event loop runs inside the caller.
class DesktopFilePanels final : public platform::FilePanels {
public:
    void run(QWidget* parent, const platform::PanelRequest& request, platform::PanelAnswer answer) override;
};

// Reveals a file through the freedesktop file-manager interface on the session bus; when no
// file manager answers there, the file's folder is opened as a URL instead. Never a command.
class DesktopFileManager final : public platform::FileManager {
public:
    static constexpr const char* kService = "org.freedesktop.FileManager1";
    static constexpr const char* kPath = "/org/freedesktop/FileManager1";
    static constexpr const char* kInterface = "org.freedesktop.FileManager1";

    // The user's session bus, unless another is given.
    explicit DesktopFileManager(QDBusConnection bus = QDBusConnection::sessionBus());

    void reveal(const std::filesystem::path& file) override;

private:
    QDBusConnection bus_;
};

} // namespace vantile
