#include "city/StaticBoxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/Log.h"
#include "engine/components/Collider.h"
#include "engine/core/GameObject.h"

namespace city {

int addStaticBoxes(engine::GameObject& go, engine::Vec3 center, engine::Vec3 size, float maxEdge) {
    const bool finite = std::isfinite(center.x) && std::isfinite(center.y) && std::isfinite(center.z) &&
                        std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z);
    if (!finite || size.x <= 0.f || size.y <= 0.f || size.z <= 0.f || !(maxEdge > 0.f)) {
        engine::Log::error("addStaticBoxes: " + go.name() + " got a box with a non-finite or empty size");
        return 0;
    }
    int pieces[3];
    for (int a = 0; a < 3; ++a) {
        const float wanted = std::ceil(size[a] / maxEdge);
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
    const engine::Vec3 piece = size / engine::Vec3(pieces[0], pieces[1], pieces[2]);
    const engine::Vec3 first = center - size * 0.5f + piece * 0.5f;
    for (int i = 0; i < pieces[0]; ++i) {
        for (int j = 0; j < pieces[1]; ++j) {
            for (int k = 0; k < pieces[2]; ++k) {
                auto* box = go.addComponent<engine::BoxCollider>();
                box->setSize(piece);
                box->setCenter(first + piece * engine::Vec3(i, j, k));
            }
        }
    }
    return pieces[0] * pieces[1] * pieces[2];
}

}  // namespace city
