/*
 * Passes profile-store reads and writes straight to the shared user defaults under the given key.
 */
#include "state/defaults_profile_store.h"

namespace vantile {

std::optional<QByteArray> DefaultsProfileStore::dataForKey(const QString& key) const
{
    return defaults_.dataForKey(key);
}

void DefaultsProfileStore::setData(const QByteArray& data, const QString& key)
{
    defaults_.setData(data, key);
}

} // namespace vantile
