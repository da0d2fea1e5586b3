#pragma once

#include "state/user_defaults.h"
#include "virtual/virtual_screens.h"

namespace vantile {

// The saved virtual screens live in the same user defaults as everything else.
class DefaultsProfileStore final : public ProfileStore {
public:
    explicit DefaultsProfileStore(UserDefaults& defaults) : defaults_(defaults) { }
    std::optional<QByteArray> dataForKey(const QString& key) const override;
    void setData(const QByteArray& data, const QString& key) override;

private:
    UserDefaults& defaults_;
};

} // namespace vantile
