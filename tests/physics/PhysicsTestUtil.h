/*
 * Builds simple bodies in a World, steps it and sifts the contact events it reports. A test adds
 * its bodies first, passes the World to run(), then counts or looks up events in the vector it
 * gets back.
 */
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/physics/World.h"

namespace engine::phys::test {

inline constexpr float kDt = 1.f / 60.f;

// A static 40 x 1 x 40 slab whose top face is at y = 0.
inline BodyId addGround(World& w, uint64_t userData = 0) {
    BodyId g = w.createBody({.type = BodyType::Static, .position = {0, -0.5f, 0}, .userData = userData});
    w.addShape(g, {.geometry = ShapeGeometry::box({20, 0.5f, 20}), .userData = userData});
    return g;
}

inline BodyId addBox(World& w, Vec3 position, Vec3 halfExtents = Vec3(0.5f), BodyDesc desc = {}) {
    // Replaces any position already set in desc.
    desc.position = position;
    BodyId b = w.createBody(desc);
    w.addShape(b, {.geometry = ShapeGeometry::box(halfExtents)});
    return b;
}

// Steps n times and returns every event seen.
inline std::vector<ContactEvent> run(World& w, int steps, float dt = kDt) {
    std::vector<ContactEvent> all;
    for (int i = 0; i < steps; ++i) {
        w.step(dt);
        // Gathered after each step, so the result is in step order.
        all.insert(all.end(), w.events().begin(), w.events().end());
    }
    return all;
}

inline int countKind(const std::vector<ContactEvent>& events, ContactEventKind kind) {
    int n = 0;
    for (const ContactEvent& e : events) n += e.kind == kind;
    return n;
}

// Gives the first match or null. The pointer aims into events, so that vector must outlive it.
inline const ContactEvent* findKind(const std::vector<ContactEvent>& events, ContactEventKind kind) {
    for (const ContactEvent& e : events)
        if (e.kind == kind) return &e;
    return nullptr;
}

}  // namespace engine::phys::test
