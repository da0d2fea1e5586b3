/*
 * Loads the login-manager writer from a module on the first brightness write, then forwards each
 * write to it under one mutex.
 */
#include "platform/linuxhw/backlight_logind.h"

#include "platform/platform_module.h"

#include <stdexcept>

namespace vantile::platform::linuxhw {

BacklightLogind::BacklightLogind(std::string address) : address_(std::move(address)) { }

BacklightLogind::~BacklightLogind() = default;

void BacklightLogind::setBrightness(const std::string& device, std::uint32_t value)
{
    std::lock_guard guard(mutex_);
    // Only one thread makes the writer; a failed load keeps it empty, so the next call tries
    // again.
    if (!writer_) {
        std::string why;
        auto open = reinterpret_cast<LogindWriterOpen>(moduleEntry(kLogindModule, "link to the login manager", kLogindWriterOpen, &why));
        if (!open)
            throw std::runtime_error(why);
        writer_.reset(open(address_));
    }
    writer_->setBrightness(device, value);
}

} // namespace vantile::platform::linuxhw
