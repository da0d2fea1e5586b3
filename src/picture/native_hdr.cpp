#include "picture/native_hdr.h"

#include "platform/display_services.h"

#include <mutex>
#include <optional>

namespace vantile {

const NativeHDR* NativeHDR::system()
{
    // Kept per platform so that a test's world is asked about its own names; in the product
    // there is one platform and the lookup happens once.
    static std::mutex mutex;
    static std::optional<std::uint64_t> loadedFor;
    static std::optional<NativeHDR> loaded;
    std::lock_guard guard(mutex);
    if (loadedFor != platform::generation()) {
        loadedFor = platform::generation();
        loaded.reset();
        platform::Platform& platform = platform::current();
        platform::PrivateNames& names = platform.privateNames();
        const bool all = names.openLibrary(platform::HDRSwitch::kLibrary)
            && names.lookup(platform::HDRSwitch::kSupportsName) && names.lookup(platform::HDRSwitch::kIsEnabledName)
            && names.lookup(platform::HDRSwitch::kSetEnabledName);
        if (all) {
            platform::HDRSwitch* hdr = &platform.hdrSwitch();
            loaded = NativeHDR{[hdr](platform::DisplayID id) { return hdr->supportsHDR(id); },
                               [hdr](platform::DisplayID id) { return hdr->isHDREnabled(id); },
                               [hdr](platform::DisplayID id, bool on) { return hdr->setHDREnabled(id, on); }};
        }
    }
    return loaded ? &*loaded : nullptr;
}

} // namespace vantile
