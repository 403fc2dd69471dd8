#include "city/StaticBatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "tests/support/Harness.h"

namespace city {
namespace {

using engine::GameObject;
using engine::MeshRenderer;
using engine::Vec3;

// Renderers under the sources merge per cell, material list and shadow setting; the merged meshes
// keep every triangle where it stood in the world; the originals are disabled, their objects kept.
TEST(StaticBatchTest, MergesPerCellAndMaterialKeepingTheWorldPlaces) {
    testing_support::Harness h;
    auto box = std::make_shared<const engine::Mesh>(engine::MeshGen::box(Vec3{1}));
    auto a = std::make_shared<engine::Material>("a"), b = std::make_shared<engine::Material>("b");
    GameObject* root = h->createObject("Root");
    GameObject* group = h->createObject("Group", &root->transform());
    GameObject* other = h->createObject("Other", &root->transform());
    struct Item {
        Vec3 at;
        std::shared_ptr<engine::Material> material;
        bool shadows;
        GameObject* under;
    };
    const Item items[] = {
        {{5, 0, 5}, a, true, group},    {{20, 3, 8}, a, true, group},  // one batch
        {{30, 0, 30}, b, true, group},                                 // another material
        {{10, 0, 12}, a, false, group},                                // no shadows
        {{500, 0, 5}, a, true, group},                                 // another cell
        {{6, 0, 6}, a, true, other},                                   // not a source
    };
    std::vector<MeshRenderer*> renderers;
    for (const Item& it : items) {
        GameObject* go = h->createObject("Piece", &it.under->transform());
        go->transform().setPosition(it.at);
        auto* r = go->addComponent<MeshRenderer>();
        r->mesh = box;
        r->sharedMaterials = {it.material};
        r->castShadows = it.shadows;
        renderers.push_back(r);
    }
    h.frames(1);
    GameObject* sources[] = {group};
    EXPECT_EQ(batchStaticRenderers(*root, sources, 100.f), 5);
    for (size_t i = 0; i < 5; ++i) EXPECT_FALSE(renderers[i]->enabled()) << i;
    EXPECT_TRUE(renderers[5]->enabled()) << "outside the sources";
    engine::Transform* batch = root->transform().find("StaticBatch");
    ASSERT_NE(batch, nullptr);
    ASSERT_EQ(batch->childCount(), 4u);
    size_t triangles = 0;
    bool sawPair = false;
    for (engine::Transform* c : batch->children()) {
        auto* r = c->gameObject().getComponent<MeshRenderer>();
        ASSERT_NE(r, nullptr);
        triangles += r->mesh->triangleCount();
        if (r->mesh->triangleCount() == 2 * box->triangleCount()) {
            sawPair = true;
            EXPECT_EQ(r->sharedMaterials[0], a);
            EXPECT_TRUE(r->castShadows);
            // World places: the two boxes' bounds run from the first's low corner to the second's high one.
            EXPECT_NEAR(r->mesh->bounds().min.x, 4.5f, 1e-4f);
            EXPECT_NEAR(r->mesh->bounds().max.y, 3.5f, 1e-4f);
        }
    }
    EXPECT_TRUE(sawPair);
    EXPECT_EQ(triangles, 5 * box->triangleCount());
    EXPECT_EQ(batchStaticRenderers(*root, sources, 100.f), 0) << "nothing left to merge";
}

}  // namespace
}  // namespace city
