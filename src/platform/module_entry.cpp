#include "platform/local_process.h"
#include "platform/platform_module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace vantile::platform {

void* moduleEntry(const char* file, const char* what, const char* entry, std::string* why)
{
    // Beside the program, where the build and the installation put it (tests name the program).
    const std::optional<std::string> self = ownExecutable();
    if (!self) {
        *why = "Vantile cannot find its own program file.";
        return nullptr;
    }
    const std::string path = self->substr(0, self->rfind('/') + 1) + file;
    if (::access(path.c_str(), F_OK) != 0) {
        *why = std::string("This build of Vantile has no ") + what + ".";
        return nullptr;
    }
    // Lazily bound: a short-lived process (the listing) resolves only the calls it makes.
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* symbol = handle ? ::dlsym(handle, entry) : nullptr;
    if (!symbol) {
        const char* error = ::dlerror();
        *why = std::string("Vantile's ") + what + " could not be loaded (" + (error ? error : path.c_str()) + ").";
        return nullptr;
    }
    return symbol;
}

} // namespace vantile::platform
