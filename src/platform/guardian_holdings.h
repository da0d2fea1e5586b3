#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace vantile::platform {

// One kind of thing a guardian holds (outputs, gamma ramps …), as its core asks for it.
class HeldTable {
public:
    virtual ~HeldTable() = default;
    // Holds what `id` shows now, unless it is held already (then the older state is the one to
    // restore); false when there is no such thing.
    virtual bool hold(std::uint32_t id) = 0;
    // After a change of the application's: forgets `id` when it shows again what is held for
    // it, else records what the change made it show. Whether it is held no longer.
    virtual bool settle(std::uint32_t id) = 0;
    // Forgets `id`: its present state stays.
    virtual void release(std::uint32_t id) = 0;
    // Puts back what is still held.
    virtual void restore() = 0;
};

// What is held of one thing: what it showed right before the application's first change of it
// in force, and what the application's last change made it show, once told.
template <typename Look>
struct Held {
    Look before;
    std::optional<Look> ours;
};

// The bookkeeping every platform's guardian shares; a platform says what a thing shows and how
// it is put back.
template <typename Look>
class GuardianHoldings : public HeldTable {
public:
    using Table = std::map<std::uint32_t, Held<Look>>;

    bool hold(std::uint32_t id) final
    {
        if (held_.contains(id))
            return true;
        std::optional<Look> now = look(id);
        if (!now)
            return false;
        held_.emplace(id, Held<Look>{std::move(*now), std::nullopt});
        return true;
    }

    bool settle(std::uint32_t id) final
    {
        auto it = held_.find(id);
        if (it == held_.end())
            return true;
        std::optional<Look> now = look(id);
        if (showsHeld(it->second.before, now)) {
            held_.erase(it);
            return true;
        }
        if (now)
            it->second.ours = std::move(*now);
        return false;
    }

    void release(std::uint32_t id) final { held_.erase(id); }

    void restore() final { restore(held_); }

    const Table& held() const { return held_; }

protected:
    // What `id` shows now; none when there is no such thing (or it cannot be read).
    virtual std::optional<Look> look(std::uint32_t id) = 0;
    // Whether `now` is what a restore would put back of `before`.
    virtual bool showsHeld(const Look& before, const std::optional<Look>& now) const { return now == before; }
    virtual void restore(const Table& held) = 0;

private:
    Table held_;
};

} // namespace vantile::platform
