#include "game/world/WorldResources.h"

#include <memory>

#include "engine/core/Resources.h"
#include "engine/render/Material.h"

void registerWorldResources() {
    // Lit and alpha blended: the dissolving object keeps its shading while its colour's alpha runs out.
    engine::Resources::define<engine::Material>("DissolveMat", [] {
        auto m = std::make_shared<engine::Material>("DissolveMat", engine::ShaderKind::Transparent);
        m->setFloat("specular", 0.15f);
        m->setFloat("smoothness", 0.4f);
        return m;
    });
}
