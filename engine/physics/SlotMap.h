#pragma once
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace engine::phys {

// Dense slots addressed by generational handles. A freed slot's generation moves on, so every
// handle made for the old occupant goes stale. Freed slots are reused last-in first-out, which keeps
// the assignment of handles a pure function of the call sequence (needed for determinism).
template <class T, class Id>
class SlotMap {
public:
    template <class... Args>
    Id emplace(Args&&... args) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = uint32_t(slots_.size());
            slots_.emplace_back();
        }
        Slot& s = slots_[index];
        s.value.emplace(std::forward<Args>(args)...);
        ++live_;
        return Id{index, s.generation};
    }

    bool erase(Id id) {
        if (!get(id)) return false;
        Slot& s = slots_[id.index];
        s.value.reset();
        if (++s.generation == 0) s.generation = 1;
        free_.push_back(id.index);
        --live_;
        return true;
    }

    T* get(Id id) {
        if (id.index >= slots_.size()) return nullptr;
        Slot& s = slots_[id.index];
        return (s.value && s.generation == id.generation) ? &*s.value : nullptr;
    }
    const T* get(Id id) const { return const_cast<SlotMap*>(this)->get(id); }

    // The live object in a slot regardless of generation (for back references from Bullet objects).
    T* atIndex(uint32_t index) {
        return index < slots_.size() && slots_[index].value ? &*slots_[index].value : nullptr;
    }
    const T* atIndex(uint32_t index) const { return const_cast<SlotMap*>(this)->atIndex(index); }
    Id idAt(uint32_t index) const { return Id{index, slots_[index].generation}; }

    uint32_t slotCount() const { return uint32_t(slots_.size()); }
    size_t size() const { return live_; }

    // Visits live objects in slot order.
    template <class F>
    void forEach(F&& f) {
        for (uint32_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].value) f(Id{i, slots_[i].generation}, *slots_[i].value);
    }

private:
    struct Slot {
        uint32_t generation = 1;
        std::optional<T> value;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

}  // namespace engine::phys
