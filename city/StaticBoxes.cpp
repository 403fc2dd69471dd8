/*
 * Fills one box with a grid of smaller box colliders, splitting each axis on its own into equal
 * pieces. Bad sizes are rejected before anything is created, then the piece counts are fixed, and
 * the triple loop adds one collider per grid cell.
 */
#include "city/StaticBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"

namespace city {

int addStaticBoxes(engine::GameObject& go, engine::Vec3 center, engine::Vec3 size, float maxEdge,
                   bool piecesAsChildren) {
    const bool finite = std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) &&
                        std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z);
    if (!finite || size.x <= 0.f || size.y <= 0.f || size.z <= 0.f || !(maxEdge > 0.f)) {
        engine::Log::error("addStaticBoxes: " + go.name() + " got a box with a non-finite or empty size");
        return 0;
    }
    // Neighbouring pieces overlap a little: a ray straight down a seam between two boxes that only
    // touch (or, after rounding, leave a hair's gap) can miss both. The outer faces stay exact.
    constexpr float kOverlap = 0.01f;
    // An inner piece grows by the overlap at both ends, so that is taken off the limit first: a
    // limit of 12 gives 11.98, and a 30 m side gets 3 pieces. The half keeps the divisor above
    // zero for tiny limits.
    const float edge = std::max(maxEdge - 2 * kOverlap, maxEdge * 0.5f);
    int pieces[3];
    for (int a = 0; a < 3; ++a) {
        const float wanted = std::ceil(size[a] / edge);
        // Capped while still a float, since casting a value too large for int is undefined.
        pieces[a] = static_cast<int>(std::min(wanted, static_cast<float>(kMaxPiecesPerAxis)));
        if (wanted > static_cast<float>(kMaxPiecesPerAxis)) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "addStaticBoxes: %s is %.0f m long; pieces of %.0f m lose ray precision",
                          go.name().c_str(), static_cast<double>(size[a]),
                          static_cast<double>(size[a] / kMaxPiecesPerAxis));
            engine::Log::error(line);
        }
    }
    const engine::Vec3 lo = center - size * 0.5f;
    const engine::Vec3 piece = size / engine::Vec3(pieces[0], pieces[1], pieces[2]);
    // The ends come straight from the box, so rounding in the piece size can't move them. For 30 m
    // centred on 0 in 3 pieces: -15 to -4.99, -5.01 to 5.01, 4.99 to 15.
    auto range = [&](int axis, int k, float& from, float& to) {
        from = k == 0 ? lo[axis] : lo[axis] + piece[axis] * static_cast<float>(k) - kOverlap;
        to = k == pieces[axis] - 1 ? lo[axis] + size[axis]
                                   : lo[axis] + piece[axis] * static_cast<float>(k + 1) + kOverlap;
    };
    for (int i = 0; i < pieces[0]; ++i) {
        for (int j = 0; j < pieces[1]; ++j) {
            for (int k = 0; k < pieces[2]; ++k) {
                engine::Vec3 from, to;
                range(0, i, from.x, to.x);
                range(1, j, from.y, to.y);
                range(2, k, from.z, to.z);
                engine::GameObject& owner =
                    piecesAsChildren ? *engine::GameObject::create(go.name() + "Tile", &go.transform()) : go;
                auto* box = owner.addComponent<engine::BoxCollider>();
                box->setSize(to - from);
                box->setCenter((from + to) * 0.5f);
            }
        }
    }
    return pieces[0] * pieces[1] * pieces[2];
}

}  // namespace city
