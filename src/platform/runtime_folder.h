#pragma once

#include <optional>
#include <string>

namespace vantile::platform {

// The user's own folder for the per-user world file and the single-instance socket:
// $XDG_RUNTIME_DIR/vantile, else vantile-<uid> under the system's temporary folder ($TMPDIR,
// else /tmp). It is created with mode 0700 and used only when it is a real folder (not a link)
// that belongs to the user and that only the user can open.
struct RuntimeFolder {
    std::string path;    // always set: the folder the rule names
    std::string refusal; // empty when the folder is usable, else the sentence that says why not

    bool usable() const { return refusal.empty(); }
};

// Applies the rule now (creating the folder when it is missing). Never throws.
RuntimeFolder runtimeFolder() noexcept;

} // namespace vantile::platform
