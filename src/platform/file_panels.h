#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace vantile::platform {

// What a file panel asks the person for.
struct PanelRequest {
    enum class Kind {
        OpenFile,     // one existing file
        ChooseFolder, // one folder
        Save,         // a new file's place and name
    };

    Kind kind = Kind::OpenFile;
    std::string title;
    // The accept button's text; empty: the panel's own.
    std::string prompt;
    // The name a save panel starts with.
    std::string proposedName;
    bool canCreateFolders = false;

    bool operator==(const PanelRequest&) const = default;
};

// None: the person cancelled. An empty path: the panel answered a place that is not a local
// file, which the caller refuses with its own sentence.
using PanelAnswer = std::function<void(const std::optional<std::filesystem::path>&)>;

// Open, folder and save panels. A panel is modal to its parent window only and answers later,
// on the main thread, through the callback; the caller's event loop keeps running meanwhile.
class FilePanels {
public:
    virtual ~FilePanels() = default;
    virtual void run(QWidget* parent, const PanelRequest& request, PanelAnswer answer) = 0;
};

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;
    // Shows the file's folder with the file selected, or at least its folder.
    virtual void reveal(const std::filesystem::path& file) = 0;
};

} // namespace vantile::platform
