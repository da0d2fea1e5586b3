#pragma once

#include "platform/virtual_display_classes.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantile {

using DisplayID = std::uint32_t;

// The error object of the virtual-screen handle: a domain, a code and the sentence the user
// reads. The handle only hands it out; its caller throws it on unchanged.
class OVError : public std::runtime_error {
public:
    OVError(std::string domain, long code, const std::string& localizedDescription)
        : std::runtime_error(localizedDescription), domain_(std::move(domain)), code_(code)
    {
    }
    const std::string& domain() const noexcept { return domain_; }
    long code() const noexcept { return code_; }

private:
    std::string domain_;
    long code_;
};

inline constexpr const char* kOVVirtualScreensDomain = "Ovralis.VirtualScreens";

// Codes of the domain.
enum OVVirtualErrorCode : long {
    kOVVirtualUnsupported = 1, // a class is missing or its instances lack a selector
    kOVVirtualModeFailed = 2,  // the descriptor, settings or mode could not be made
    kOVVirtualDeclined = 3,    // the display was not made, refused its settings or has no identifier
    kOVVirtualRaised = 4,      // a private class raised
};

// Owns one virtual display, made through the private virtual-display classes, which are looked
// up again for every creation. The display exists exactly as long as the handle. Never throws.
class OVVirtualScreenHandle {
public:
    // The handle, or nothing with the error object stored in `error` when it is not null.
    // Everything made before a failure is released again.
    static std::unique_ptr<OVVirtualScreenHandle> initWithName(const std::string& name, std::uint32_t logicalWidth,
                                                               std::uint32_t logicalHeight, bool hiDPI,
                                                               std::uint32_t serial,
                                                               std::optional<OVError>* error) noexcept;

    ~OVVirtualScreenHandle();
    OVVirtualScreenHandle(const OVVirtualScreenHandle&) = delete;
    OVVirtualScreenHandle& operator=(const OVVirtualScreenHandle&) = delete;

    DisplayID displayID() const noexcept { return _displayID; }

private:
    OVVirtualScreenHandle() = default;

    std::unique_ptr<platform::VirtualDisplayObject> _output;
    DisplayID _displayID = 0;
};

// False when the class is missing; true when its instances answer every selector named.
bool OVHasMethods(const char* className, std::initializer_list<const char*> selectors) noexcept;

// The sentence that says the desktop has no virtual displays ("KDE Plasma does not provide …"),
// where its virtual display classes are absent; none where they are present.
std::optional<std::string> OVVirtualScreensMissing() noexcept;

// Stores an error object of the virtual-screen domain in `error` when it is not null.
void OVVirtualError(std::optional<OVError>* error, long code, const std::string& sentence) noexcept;

} // namespace vantile
