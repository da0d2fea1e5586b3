#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>

namespace vantile {

// A checked display override: the XML property list that gives one display (by vendor and
// product ID) a model name, extra scaled resolutions and optionally a replacement EDID.
// Stateless apart from the built value; touches the file system only in readEDID and write.
class DisplayOverride {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A logical size in points; scale 1 for a 1x mode, 2 for a HiDPI mode.
    struct Mode {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t scale = 1;
        bool operator==(const Mode&) const = default;
    };

    // A refusal; what() is the whole sentence the user reads. System failures are
    // std::system_error instead.
    class Failure : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Checks both EDIDs against the IDs, the name and the modes, and serialises the result.
    DisplayOverride(std::uint32_t vendor, std::uint32_t product, const Bytes& originalEDID,
                    const std::optional<Bytes>& replacementEDID, const std::optional<QString>& name,
                    const std::vector<Mode>& modes);

    std::uint32_t vendor() const { return vendor_; }
    std::uint32_t product() const { return product_; }
    const Bytes& contents() const { return contents_; }

    // Returns the bytes unchanged when they are a whole EDID 1.x of this vendor and product.
    static Bytes checkedEDID(const Bytes& edid, std::uint32_t vendor, std::uint32_t product);
    static Bytes readEDID(const std::filesystem::path& file, std::uint32_t vendor, std::uint32_t product);
    // Scale-2 modes between half the native width and the native width (exclusive), widest first.
    static std::vector<Mode> smoothModes(std::int64_t panelWidth, std::int64_t panelHeight);

    // Writes into folder/<vendor folder>/<product file> through a temporary file and an
    // exclusive rename (or a replacing one); returns the written file's path.
    std::filesystem::path write(const std::filesystem::path& folder, bool replacingExisting) const;

private:
    std::uint32_t vendor_;
    std::uint32_t product_;
    Bytes contents_;
};

} // namespace vantile

template <>
struct std::hash<vantile::DisplayOverride::Mode> {
    std::size_t operator()(const vantile::DisplayOverride::Mode& mode) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(mode.width);
        h = h * 31 + std::hash<std::int64_t>{}(mode.height);
        return h * 31 + std::hash<std::int64_t>{}(mode.scale);
    }
};
