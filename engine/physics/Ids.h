#pragma once
#include <compare>
#include <cstdint>

namespace engine::phys {

// A generational handle: `index` picks a slot, `generation` tells whether the slot still holds the
// object the handle was made for. Generation 0 never names a live object, so a default handle is null.
template <class Tag>
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;

    bool isNull() const { return generation == 0; }
    explicit operator bool() const { return generation != 0; }
    // Unique per object for the life of a world; orders handles deterministically.
    uint64_t packed() const { return (uint64_t(generation) << 32) | index; }
    auto operator<=>(const Handle&) const = default;
};

using BodyId = Handle<struct BodyTag>;
using ShapeId = Handle<struct ShapeTag>;
using JointId = Handle<struct JointTag>;
using CharacterId = Handle<struct CharacterTag>;

}  // namespace engine::phys
