#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/base/Math.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"

namespace engine {

// Looks along its local +Z with +Y up; the view and projection are left-handed (see Math.h).
struct RenderCamera {
    Vec3 position{0};
    Quat rotation = glm::identity<Quat>();
    float verticalFovDeg = 60.f;
    float nearPlane = 0.3f;
    float farPlane = 1000.f;
    Color clearColor{0.19f, 0.3f, 0.47f, 1.f};
    bool clearToSkybox = true;  // draw the frame's skybox behind everything; clearColor when there is none

    Mat4 view() const;
    Mat4 projection(float aspect) const;
};

struct RenderSun {
    Vec3 direction{0, -1, 0};  // where the light travels
    Color color{1, 0.96f, 0.9f};
    float intensity = 1.f;
    bool enabled = true;
};

// Trilight: the normal's up component blends equator towards sky (up) or ground (down).
struct RenderAmbient {
    Color sky{0.55f, 0.6f, 0.7f};
    Color equator{0.4f, 0.4f, 0.4f};
    Color ground{0.2f, 0.18f, 0.15f};
    float intensity = 1.f;
};

enum class LightType { Point, Spot };

// Reaches zero at `range`; a spot lights a cone of full angle spotAngleDeg around `direction`.
struct RenderLight {
    LightType type = LightType::Point;
    Vec3 position{0};
    Vec3 direction{0, 0, 1};
    Color color{1, 1, 1};
    float intensity = 1.f;
    float range = 10.f;
    float spotAngleDeg = 30.f;
};

// Linear in the distance to the camera: none before `start`, all fog from `end`.
struct RenderFog {
    bool enabled = false;
    Color color{0.5f, 0.5f, 0.5f};
    float start = 0.f;
    float end = 300.f;
};

// A colour grade over the frame, the look of a post-processing volume: exposure and tint scale the
// light, saturation and contrast (around mid grey) reshape it, and emission is multiplied so lamps and
// lit windows read as glowing. Off: the frame is drawn as lit.
struct RenderGrade {
    bool enabled = false;
    float exposure = 1.f;
    Color tint{1, 1, 1};
    float saturation = 1.f;
    float contrast = 1.f;
    float emissionBoost = 1.f;
};

// One mesh drawn once. Submesh i uses material min(i, materialCount - 1) of RenderFrame::materials
// starting at firstMaterial; a null material draws magenta.
struct DrawItem {
    const Mesh* mesh = nullptr;
    uint32_t firstMaterial = 0;
    uint32_t materialCount = 0;
    Mat4 model{1.f};
    bool castsShadows = true;
};

// How much the renderer spends on lighting; one quality level's share of the frame (see
// QualitySettings). The shadow map is the only GPU resource that depends on it: a size of 0 frees it.
struct RenderQuality {
    bool perPixelLighting = true;  // false: lit per vertex, the cheapest look
    bool specular = false;         // sun and light highlights, and a sky reflection on smooth surfaces
    bool shadows = false;          // the sun's shadow map
    bool softShadows = false;      // four filtered taps a texel out instead of one
    int shadowMapSize = 0;         // texels per side of the map that is kept; 0 frees it
};

// A soft round camera-facing quad of `size` metres across (smoke, dust), alpha blended after the
// transparent pass.
struct RenderParticle {
    Vec3 position{0};
    float size = 1.f;
    Color color{1, 1, 1, 1};
};

// Everything one frame draws. Filled by the scene each frame after `clear()`, which keeps the lists'
// storage so a steady scene does not allocate. Meshes and materials are borrowed: they must outlive
// the render call.
struct RenderFrame {
    RenderCamera camera;
    RenderSun sun;
    RenderAmbient ambient;
    RenderFog fog;
    std::shared_ptr<const Material> skybox;
    RenderQuality quality;
    float shadowDistance = 60.f;  // shadows are cast within this distance of the camera
    float shadowStrength = 1.f;   // share of the sun a shadow blocks: 0 none, 1 all (ambient only)
    RenderGrade grade;

    std::vector<RenderLight> lights;
    std::vector<DrawItem> items;
    std::vector<const Material*> materials;
    std::vector<RenderParticle> particles;

    void clear();  // empties lights, items and particles; the settings above stay as they were
    void addItem(const Mesh* mesh, std::span<const Material* const> itemMaterials, const Mat4& model,
                 bool castsShadows = true);
    void addItem(const Mesh* mesh, const Material* material, const Mat4& model, bool castsShadows = true);
    const Material* materialFor(const DrawItem& item, size_t submesh) const;
};

}  // namespace engine
