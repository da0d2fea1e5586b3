#include "display/display_details.h"

#include "ddc/monitor_bus.h"
#include "display/display_state.h"
#include "display/rotation_panel.h"
#include "platform/display_services.h"
#include "platform/edid_facts.h"

#include <QUuid>

#include <algorithm>
#include <mutex>

namespace vantile::DisplayDetails {
namespace {

// The information function, once its library and name were found; looked up once per
// installed platform (once for the life of the product's process).
platform::DisplayInformation* copyInfo()
{
    static std::mutex mutex;
    static std::optional<std::uint64_t> loadedFor;
    static platform::DisplayInformation* loaded = nullptr;
    std::lock_guard guard(mutex);
    platform::Platform& platform = platform::current();
    if (loadedFor != platform::generation()) {
        loadedFor = platform::generation();
        platform::PrivateNames& names = platform.privateNames();
        bool found = names.openLibrary(platform::DisplayInformation::kLibrary)
            && names.lookup(platform::DisplayInformation::kFunctionName);
        loaded = found ? &platform.displayInformation() : nullptr;
    }
    return loaded;
}

// Only a whole EDID is handed on, every block with its checksum.
bool validEDID(const platform::Bytes& bytes)
{
    return !platform::wholeEdidProblem(bytes);
}

// The identifier of the display in a fresh snapshot, found by identifier and key; none when
// the snapshot fails or the display is missing.
std::optional<DisplayID> presentID(const OvraDisplay& display)
{
    try {
        const DisplayState state = DisplayState::capture();
        if (const Panel* panel = state.find(display.id, display.key))
            return panel->id;
    } catch (const DisplayFailure&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> edid(const OvraDisplay& display)
{
    const std::optional<DisplayID> found = presentID(display);
    if (!found)
        return std::nullopt;
    const DisplayID id = *found;
    if (platform::DisplayInformation* information = copyInfo()) {
        if (std::optional<platform::InfoDictionary> info = information->createInfoDictionary(id)) {
            for (const char* key : {platform::DisplayInformation::kOriginalEDIDKey, platform::DisplayInformation::kEDIDKey}) {
                auto it = info->find(key);
                const platform::Bytes* bytes = it == info->end() ? nullptr : platform::asData(it->second);
                if (bytes && validEDID(*bytes) && presentID(display) == id)
                    return QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size()));
            }
        }
    }
    if (std::optional<platform::Bytes> matched = OVCopyMatchedEDID(id); matched && validEDID(*matched)
        && DisplaySystem::connectedID(display) == id)
        return QByteArray(reinterpret_cast<const char*>(matched->data()), qsizetype(matched->size()));
    return std::nullopt;
}

std::vector<int> rotationChoices(const OvraDisplay& display)
{
    const std::optional<DisplayID> found = presentID(display);
    if (!found)
        return {};
    const DisplayID id = *found;
    platform::DisplayServices& ds = platform::current().displays();
    if (ds.isActive(id) && liveID(id, display.key) == id && !ds.isInMirrorSet(id) && OVCanRotateDisplay(id))
        return {0, 90, 180, 270};
    return {};
}

std::optional<DisplayID> liveID(DisplayID id, const QString& key)
{
    platform::DisplayServices& ds = platform::current().displays();
    // The display's key is its UUID text when it has one, else its session key; a display
    // without a UUID is found here under its own identifier and nowhere else.
    auto keyIs = [&](DisplayID candidate) { return displayKey(candidate, ds).key == key; };
    if (ds.isOnline(id) && keyIs(id))
        return id;
    QUuid parsed = QUuid::fromString(key);
    if (parsed.isNull())
        return std::nullopt;
    DisplayID other = ds.displayForUuid(parsed.toString(QUuid::WithoutBraces).toUpper().toStdString());
    if (other != 0 && ds.isOnline(other) && keyIs(other))
        return other;
    return std::nullopt;
}

} // namespace vantile::DisplayDetails
