#pragma once

#include <cstdint>
#include <map>
#include <optional>

namespace vantile::platform {

// Each field of `now` that differs from `ours` is taken into `before`.
template <typename Look, typename... Fields>
void rebaseFields(Look& before, const Look& ours, const Look& now, Fields... fields)
{
    ((before.*fields = now.*fields != ours.*fields ? now.*fields : before.*fields), ...);
}

// One kind of thing a guardian holds (outputs, gamma ramps …), as its core asks for it.
class HeldTable {
public:
    virtual ~HeldTable() = default;
    // Holds what `id` shows now, unless it is held already (then the older state is the one to
    // restore, with what others changed since the application's last change); false when there
    // is no such thing.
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
        if (auto it = held_.find(id); it != held_.end()) {
            // What another program changed since the application's last change is no longer the
            // application's to undo: it becomes part of what is restored.
            if (it->second.ours)
                if (std::optional<Look> now = look(id)) {
                    rebase(it->second.before, *it->second.ours, *now);
                    it->second.ours = std::move(*now);
                }
            return true;
        }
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

    // What another program changed since the application's last change stays.
    void restore() final
    {
        Table table = held_;
        for (auto& [id, held] : table)
            if (held.ours)
                if (std::optional<Look> now = look(id))
                    rebase(held.before, *held.ours, *now);
        restore(table);
    }

    const Table& held() const { return held_; }

protected:
    // What `id` shows now; none when there is no such thing (or it cannot be read).
    virtual std::optional<Look> look(std::uint32_t id) = 0;
    // Whether `now` is what a restore would put back of `before`.
    virtual bool showsHeld(const Look& before, const std::optional<Look>& now) const { return now == before; }
    virtual void restore(const Table& held) = 0;
    // Takes into `before` what shows `now` otherwise than the application's last change (`ours`)
    // made it show; by default nothing (the platform's restore weighs that itself).
    virtual void rebase(Look& /*before*/, const Look& /*ours*/, const Look& /*now*/) const { }

private:
    Table held_;
};

} // namespace vantile::platform
