#pragma once
#include <vector>

#include "engine/base/Math.h"
#include "engine/ui/MeshEffect.h"

// Tints a UI quad from `bottomColor` at its bottom edge to `topColor` at its top, each times the
// element's own colour. Only the first four vertices (an image's quad) are coloured; longer meshes such
// as texts keep the rest as they are.
class VerticalGradient : public engine::MeshEffect {
public:
    engine::Color topColor{1, 1, 1, 1};
    engine::Color bottomColor{1, 1, 1, 1};

    void ModifyMesh(std::vector<engine::UiVertex>& vertices) override;
};
