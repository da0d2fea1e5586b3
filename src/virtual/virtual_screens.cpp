/*
 * Keeps the saved virtual-screen profiles, the live display handles keyed by display identifier,
 * and a second map from display identifier to profile serial that ties each profile to its live
 * display. The profiles are read from the store once, in the constructor, and each change to them
 * is written back through save(). create picks a default number and an unused serial, then calls
 * connect. connect checks the size limits before asking OVVirtualScreenHandle for a display and
 * records both maps under the new identifier. release and releaseAll drop handles, and dropping a
 * handle removes its display.
 */
#include "virtual/virtual_screens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <random>

namespace vantile {
namespace {

// Any profile that cannot be read empties the whole list, without a message.
std::vector<VirtualProfile> decodeProfiles(const std::optional<QByteArray>& data)
{
    // No stored data gives an empty list.
    if (!data)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    std::vector<VirtualProfile> profiles;
    for (const QJsonValue& value : document.array()) {
        // A single entry that is not an object discards every profile.
        if (!value.isObject())
            return {};
        try {
            profiles.push_back(VirtualProfile::decode(value.toObject()));
        } catch (const std::invalid_argument&) {
            return {};
        }
    }
    return profiles;
}

VirtualScreens::SerialSource defaultSource()
{
    // The engine is held by a shared_ptr, so copies of the function share one engine, which is
    // seeded once.
    auto engine = std::make_shared<std::mt19937>(std::random_device{}());
    return [engine] {
        // The range starts at 1, so this source never draws 0.
        std::uniform_int_distribution<std::uint32_t> draw(1, std::numeric_limits<std::uint32_t>::max());
        return draw(*engine);
    };
}

QString sizeSentence(std::int64_t largest)
{
    // With HiDPI, largest is 4096: "Width must be 320–4096 and height must be 200–4096 for this
    // density."
    return QStringLiteral("Width must be %1\u2013%2 and height must be %3\u2013%4 for this density.")
        .arg(VirtualScreens::kMinimumWidth)
        .arg(largest)
        .arg(VirtualScreens::kMinimumHeight)
        .arg(largest);
}

QString firstCharacters(const QString& text, int count)
{
    // Counts grapheme clusters, so a letter with combining marks counts as one character. Text
    // with no more than count clusters is returned whole, and so is any text when count is zero or
    // less, since seen never equals it.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (finder.toNextBoundary() != -1)
        if (++seen == count)
            return text.left(finder.position());
    return text;
}

} // namespace

VirtualScreens::VirtualScreens(std::unique_ptr<ProfileStore> store, SerialSource serials)
    : defaults_(std::move(store))
    , random_(serials ? std::move(serials) : defaultSource())
{
    // Without a store, the list starts empty.
    if (defaults_)
        profiles_ = decodeProfiles(defaults_->dataForKey(QString::fromLatin1(kStoreKey)));
}

VirtualScreens::~VirtualScreens() = default;

void VirtualScreens::save()
{
    if (!defaults_)
        return;
    QJsonArray list;
    for (const VirtualProfile& p : profiles_)
        list.append(p.encode());
    // Rewrites the whole list as compact JSON under the one key.
    defaults_->setData(QJsonDocument(list).toJson(QJsonDocument::Compact), QString::fromLatin1(kStoreKey));
}

std::optional<DisplayID> VirtualScreens::connectedID(const VirtualProfile& profile) const
{
    for (const auto& [id, serial] : serials_)
        if (serial == profile.id)
            return id;
    return std::nullopt;
}

DisplayID VirtualScreens::connect(const VirtualProfile& profile)
{
    // A profile that is already live returns its identifier without the size checks below.
    if (std::optional<DisplayID> live = connectedID(profile))
        return *live;
    const std::int64_t largest = profile.hiDPI ? kLargestSideHiDPI : kLargestSide;
    if (profile.width < kMinimumWidth || profile.width > largest || profile.height < kMinimumHeight
        || profile.height > largest)
        throw VirtualScreenError(sizeSentence(largest).toStdString());
    // 4096×2048 with HiDPI is 33,554,432 backing pixels and passes; 4096×4096 with HiDPI is
    // 67,108,864 and is rejected. The bounds checked above keep the product well inside 64 bits.
    if (profile.width * profile.height * (profile.hiDPI ? 4 : 1) > kBackingPixelLimit)
        throw VirtualScreenError(
            "The backing image exceeds 33.5 million pixels. Reduce the dimensions or turn off HiDPI.");
    std::optional<OVError> error;
    std::unique_ptr<OVVirtualScreenHandle> handle =
        OVVirtualScreenHandle::initWithName(profile.name.toStdString(), std::uint32_t(profile.width),
                                            std::uint32_t(profile.height), profile.hiDPI, profile.id, &error);
    if (!handle) {
        // The stored error is thrown unchanged.
        if (error)
            throw *error;
        // The handle answers nothing without an error only when it could not be made at all.
        throw OVError(kOVVirtualScreensDomain, kOVVirtualDeclined,
                      "macOS declined this virtual display. Try a smaller size or release another virtual screen.");
    }
    const DisplayID id = handle->displayID();
    serials_[id] = profile.id;
    handles_[id] = std::move(handle);
    return id;
}

std::uint32_t VirtualScreens::drawSerial()
{
    for (;;) {
        // A serial is redrawn when it is 0 or already used by a saved profile or a live display.
        const std::uint32_t serial = random_();
        if (serial == 0)
            continue;
        bool taken = false;
        for (const VirtualProfile& p : profiles_)
            taken = taken || p.id == serial;
        for (const auto& entry : serials_)
            taken = taken || entry.second == serial;
        if (!taken)
            return serial;
    }
}

DisplayID VirtualScreens::create(std::int64_t width, std::int64_t height, bool hiDPI,
                                 const std::optional<QString>& name, bool remember, bool reconnectOnLaunch)
{
    const QString trimmed = name ? name->trimmed() : QString();
    const QString defaultName = QString::fromLatin1(kDefaultName);
    // Finds the lowest default number from nextNumber_ that no profile uses, restarting the scan
    // after each bump: with "Vantile Display 1" and "Vantile Display 2" saved and nextNumber_ at
    // 1, it ends at 3.
    for (std::size_t i = 0; i < profiles_.size();) {
        if (profiles_[i].name == defaultName + QString::number(nextNumber_)) {
            ++nextNumber_;
            i = 0;
        } else {
            ++i;
        }
    }
    VirtualProfile profile;
    profile.id = drawSerial();
    // A name that is empty after trimming gets the default name.
    profile.name = trimmed.isEmpty() ? defaultName + QString::number(nextNumber_) : cutName(trimmed);
    profile.width = width;
    profile.height = height;
    profile.hiDPI = hiDPI;
    profile.reconnectOnLaunch = reconnectOnLaunch;
    // When connect throws, nothing is saved and the increment below is skipped; only a bump made
    // by the loop above stays.
    const DisplayID id = connect(profile);
    // The number advances even when the screen got a custom name.
    ++nextNumber_;
    // Without remember, the display is live and its serial is reserved in serials_, but no profile
    // is saved.
    if (remember) {
        profiles_.push_back(profile);
        save();
    }
    return id;
}

void VirtualScreens::forget(const VirtualProfile& profile)
{
    if (std::optional<DisplayID> live = connectedID(profile))
        release(*live);
    // Matched by serial, not by name; the list is saved even when no profile matched.
    std::erase_if(profiles_, [&](const VirtualProfile& p) { return p.id == profile.id; });
    save();
}

void VirtualScreens::setReconnect(bool value, const VirtualProfile& profile)
{
    // An unknown profile changes nothing and writes nothing.
    for (VirtualProfile& p : profiles_)
        if (p.id == profile.id) {
            p.reconnectOnLaunch = value;
            save();
            return;
        }
}

std::set<DisplayID> VirtualScreens::displayIDs() const
{
    std::set<DisplayID> ids;
    for (const auto& entry : handles_)
        ids.insert(entry.first);
    return ids;
}

void VirtualScreens::release(DisplayID id)
{
    // Releasing an identifier that is not live does nothing.
    serials_.erase(id);
    // Dropping the handle removes the display.
    handles_.erase(id);
}

void VirtualScreens::releaseAll()
{
    serials_.clear();
    // Clearing the map destroys every handle, which removes all virtual displays.
    handles_.clear();
}

QString VirtualScreens::cutName(const QString& name)
{
    // Only cuts the name; create trims it before calling this.
    return firstCharacters(name, kNameLength);
}

} // namespace vantile
