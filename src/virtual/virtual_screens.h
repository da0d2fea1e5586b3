#pragma once

#include "display/model_virtual.h"
#include "virtual/ov_virtual_screen_handle.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

namespace vantile {

// A size or pixel limit that a virtual screen breaks; what() is the sentence the user reads.
class VirtualScreenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString errorDescription() const { return QString::fromUtf8(what()); }
};

// Where the profiles are kept: the user's defaults, seen as data values under a key.
class ProfileStore {
public:
    virtual ~ProfileStore() = default;
    virtual std::optional<QByteArray> dataForKey(const QString& key) const = 0;
    virtual void setData(const QByteArray& data, const QString& key) = 0;
};

// Makes virtual displays, keeps the live ones alive and remembers saved virtual screens across
// launches. It holds the only handle of each live virtual display, so releasing a handle here
// removes its display. Main thread only.
class VirtualScreens {
public:
    static constexpr const char* kStoreKey = "virtualScreens";
    static constexpr const char* kDefaultName = "Vantile Display ";
    static constexpr int kNameLength = 64; // user-perceived characters
    static constexpr std::int64_t kMinimumWidth = 320;
    static constexpr std::int64_t kMinimumHeight = 200;
    static constexpr std::int64_t kLargestSideHiDPI = 4096;
    static constexpr std::int64_t kLargestSide = 8192;
    static constexpr std::int64_t kBackingPixelLimit = 33'554'432;

    // Draws a serial; the screens draw again on 0 and on a serial in use.
    using SerialSource = std::function<std::uint32_t()>;

    // Reads the saved profiles; without a store nothing is read or written. Without a source,
    // serials are drawn uniformly from 1 to 4,294,967,295.
    explicit VirtualScreens(std::unique_ptr<ProfileStore> store, SerialSource serials = {});
    ~VirtualScreens();
    VirtualScreens(const VirtualScreens&) = delete;
    VirtualScreens& operator=(const VirtualScreens&) = delete;

    const std::vector<VirtualProfile>& profiles() const { return profiles_; }
    // The sentence that says the desktop has no virtual screens; none where it has them.
    std::optional<QString> missing() const;

    // Makes a new virtual screen and, with `remember`, saves its profile. Throws
    // VirtualScreenError or the handle's OVError; a failure changes nothing but the numbering.
    DisplayID create(std::int64_t width, std::int64_t height, bool hiDPI, const std::optional<QString>& name,
                     bool remember, bool reconnectOnLaunch);
    // Makes the profile's virtual display, or returns the live one. Throws like create().
    DisplayID connect(const VirtualProfile& profile);
    std::optional<DisplayID> connectedID(const VirtualProfile& profile) const;
    // Releases the profile's display when it is live and removes it from the saved profiles.
    void forget(const VirtualProfile& profile);
    void setReconnect(bool value, const VirtualProfile& profile);
    // The live virtual screens: the one test of whether a display is a virtual screen.
    std::set<DisplayID> displayIDs() const;
    void release(DisplayID id);
    void releaseAll();

    // The name a new screen gets: trimmed, cut to kNameLength user-perceived characters.
    static QString cutName(const QString& name);

private:
    void save();
    std::uint32_t drawSerial();

    std::map<DisplayID, std::unique_ptr<OVVirtualScreenHandle>> handles_;
    std::map<DisplayID, std::uint32_t> serials_;
    const std::unique_ptr<ProfileStore> defaults_;
    std::vector<VirtualProfile> profiles_;
    int nextNumber_ = 1;
    SerialSource random_;
};

} // namespace vantile
