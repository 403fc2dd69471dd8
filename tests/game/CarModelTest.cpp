/*
 * Builds cars from the design catalogue, walks their object trees and checks the parts and meshes
 * found there. The suite's parameter is an index into both carDesigns() and carPrefabs(), so one
 * number selects a design and its drivable prefab. The helpers flatten a tree into lists that keep
 * the order of the children, and the tests compare that order with the index and wheel group
 * stored in the parts. One test stands outside the suite and checks the catalogue itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "scenes/CarCatalog.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarModel.h"
#include "vehicle/CarPart.h"

// Every catalogue car's model: one style each, its tunable parts in the order tuning reads them, sane
// meshes and a bounded triangle budget.

using namespace engine;
using vehicle::CarPart;
using vehicle::PartCategory;

namespace {

// Depth first, the object itself before its children: the order tuning collects parts in.
void collectParts(GameObject& go, std::vector<CarPart*>& out) {
    // Inactive objects are collected too, because the choices not currently shown are hidden in
    // the tree and still have to be counted.
    if (auto* p = go.getComponent<CarPart>()) out.push_back(p);
    for (Transform* c : go.transform().children()) collectParts(c->gameObject(), out);
}

// Keeps the order of the full list, which the index comparisons in the tests rely on.
std::vector<CarPart*> ofCategory(const std::vector<CarPart*>& all, PartCategory c) {
    std::vector<CarPart*> out;
    for (CarPart* p : all)
        if (p->category == c) out.push_back(p);
    return out;
}

// With activeOnly, an inactive object cuts off its whole branch, even children that are active
// themselves, since a hidden parent hides them.
void collectRenderers(GameObject& go, bool activeOnly, std::vector<MeshRenderer*>& out) {
    if (activeOnly && !go.activeSelf()) return;
    if (auto* r = go.getComponent<MeshRenderer>()) out.push_back(r);
    for (Transform* c : go.transform().children()) collectRenderers(c->gameObject(), activeOnly, out);
}

// Counts per renderer and not per mesh, so a mesh shared by four wheels counts four times, as it
// does when drawn.
size_t triangles(GameObject& root, bool activeOnly) {
    std::vector<MeshRenderer*> rs;
    collectRenderers(root, activeOnly, rs);
    size_t n = 0;
    for (auto* r : rs) n += r->mesh->triangleCount();
    return n;
}

class CarModelTest : public ::testing::TestWithParam<size_t> {
protected:
    const vehicle::CarDesign& design() const { return scenes::carDesigns()[GetParam()]; }
    // Each call adds another car to the same world, so a test can hold several at once. The
    // pointers are good only as long as the harness lives.
    GameObject* spawn(bool drivable) {
        World::BuildScope scope(h.world());
        return h->instantiate(drivable ? scenes::carPrefabs()[GetParam()]
                                       : vehicle::makeCarModelPrefab(design()));
    }
    testing_support::Harness h;
};

TEST(CarCatalogModels, EveryStyleOnce) {
    std::set<vehicle::CarStyle> styles;
    for (const auto& d : scenes::carDesigns()) styles.insert(d.style);
    // The two checks work together: the set shows that no style is missing, and the equal list
    // size shows that none is repeated. One extra car with a style already present would pass the
    // first and fail the second.
    EXPECT_EQ(styles.size(), static_cast<size_t>(vehicle::kCarStyleCount));
    EXPECT_EQ(scenes::carDesigns().size(), static_cast<size_t>(vehicle::kCarStyleCount));
}

TEST_P(CarModelTest, PartsComeInTuningOrderWithTheStandardOnesShown) {
    for (bool drivable : {false, true}) {
        SCOPED_TRACE(drivable ? "drivable car" : "still model");
        GameObject* car = spawn(drivable);
        std::vector<CarPart*> all;
        collectParts(*car, all);

        // Wheels: the first position carries one wheel of each group in ascending order, and so does
        // every other position after it.
        const auto wheels = ofCategory(all, PartCategory::Wheels);
        const int groups = vehicle::CarModel::kWheelGroups;
        ASSERT_EQ(wheels.size(), static_cast<size_t>(4 * groups));
        // The index runs through the whole list while the group repeats at each position. If there
        // were 3 groups, wheel 7 would be in group 1 and share its parent with wheel 6, since 7 -
        // 7 % 3 = 6. Only group 0 is shown at first.
        for (size_t i = 0; i < wheels.size(); ++i) {
            EXPECT_EQ(wheels[i]->wheelGroup, static_cast<int>(i) % groups) << "wheel " << i;
            EXPECT_EQ(wheels[i]->index, static_cast<int>(i));
            EXPECT_EQ(wheels[i]->gameObject().activeSelf(), wheels[i]->wheelGroup == 0) << "wheel " << i;
            EXPECT_EQ(wheels[i]->transform().parent(), wheels[i - i % groups]->transform().parent());
            ASSERT_TRUE(wheels[i]->material) << "a wheel has a colourable rim";
        }
        EXPECT_EQ(wheels[0]->transform().parent()->gameObject().name(), "WheelFLModel");

        const std::pair<PartCategory, size_t> lists[] = {{PartCategory::Spoiler, 3},
                                                         {PartCategory::FrontBumper, 3},
                                                         {PartCategory::BackBumper, 3},
                                                         {PartCategory::Roof, 2}};
        for (const auto& [category, atLeast] : lists) {
            const auto parts = ofCategory(all, category);
            ASSERT_GE(parts.size(), atLeast) << "category " << static_cast<int>(category);
            for (size_t i = 0; i < parts.size(); ++i) {
                EXPECT_EQ(parts[i]->index, static_cast<int>(i));
                // Just the first choice of a category starts visible; the others wait hidden in
                // the tree.
                EXPECT_EQ(parts[i]->gameObject().activeSelf(), i == 0);
                // A part with something to draw draws it in its own colourable material; an empty
                // choice has neither.
                auto* r = parts[i]->getComponent<MeshRenderer>();
                if (r) {
                    ASSERT_TRUE(parts[i]->material);
                    // The part's own material must sit in slot 0, and there must be one material
                    // for each submesh, or recolouring would reach the wrong surface.
                    EXPECT_EQ(r->sharedMaterials.at(0), parts[i]->material);
                    EXPECT_EQ(r->sharedMaterials.size(), r->mesh->submeshes.size());
                } else {
                    EXPECT_FALSE(parts[i]->material);
                }
            }
        }
        const auto spoilers = ofCategory(all, PartCategory::Spoiler);
        EXPECT_TRUE(std::any_of(spoilers.begin(), spoilers.end(), [](CarPart* p) {
            return !p->getComponent<MeshRenderer>();
        })) << "no spoiler is one of the choices";

        if (drivable) {  // the controller moves the pivots that hold every wheel group
            auto* controller = car->getComponent<vehicle::CarController>();
            ASSERT_EQ(controller->wheels.size(), 4u);
            // Wheel i * groups is the first one at position i, so the controller has to list its
            // wheels in the same order as the tree.
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(controller->wheels[i].model, wheels[i * groups]->transform().parent());
        }
    }
}

TEST_P(CarModelTest, EachCopyRecoloursOnItsOwn) {
    GameObject* a = spawn(false);
    GameObject* b = spawn(false);
    std::vector<CarPart*> pa, pb;
    collectParts(*a, pa);
    collectParts(*b, pb);
    // The loop below walks both lists with one index, so it must not run if their lengths differ.
    ASSERT_EQ(pa.size(), pb.size());
    for (size_t i = 0; i < pa.size(); ++i)
        if (pa[i]->material) {
            // Compares which material object each part holds, not its colour: two equal colours in
            // one shared object would still change together.
            EXPECT_NE(pa[i]->material, pb[i]->material) << pa[i]->gameObject().name();
        }
    auto paint = [](GameObject* car) {
        return car->transform().find("Body")->gameObject().getComponent<MeshRenderer>()->sharedMaterials[0];
    };
    // Paints only the first car; the second must still show the colour from its design.
    paint(a)->setColor({0, 1, 0});
    EXPECT_EQ(paint(b)->color(), design().color);
}

TEST_P(CarModelTest, MeshesAreSoundGroundedAndWithinBudget) {
    GameObject* car = spawn(false);
    // Built from the same design as the spawned car, this gives direct access to the body mesh,
    // whose bounds serve below as the reference for the parts.
    const vehicle::CarModel model(design());
    const Mesh& body = model.bodyMesh();
    ASSERT_EQ(body.validate(), "");
    // Every triangle agrees with its vertex normals, so lighting and culling see the same side.
    for (size_t t = 0; t < body.triangleCount(); ++t) {
        const uint32_t* i = &body.indices[t * 3];
        const Vec3 a = body.positions[i[0]], b = body.positions[i[1]], c = body.positions[i[2]];
        const Vec3 n = body.normals[i[0]] + body.normals[i[1]] + body.normals[i[2]];
        // The cross product of two edges points to the side given by the winding, and the sum of
        // the three normals stands for their average. A positive dot product means that they
        // differ by less than 90 degrees. A triangle without area fails too, as its cross product
        // is zero.
        ASSERT_GT(glm::dot(glm::cross(b - a, c - a), n), 0.f) << "triangle " << t;
    }
    const Bounds box = body.bounds();
    EXPECT_GT(box.min.y, 0.1f) << "the body clears the ground";
    EXPECT_NEAR(box.size().z, design().bodySize.z, 0.35f);
    EXPECT_LE(box.size().x, design().bodySize.x + 0.2f);

    // Every part touches the body (nothing floats), and the wheels stand on the ground.
    std::vector<CarPart*> parts;
    collectParts(*car, parts);
    // The body's box grown by 0.06 on each side, so a part that sits just off the surface still
    // counts as touching.
    Bounds near = box;
    near.encapsulate(box.min - Vec3(0.06f));
    near.encapsulate(box.max + Vec3(0.06f));
    for (CarPart* p : parts) {
        auto* r = p->getComponent<MeshRenderer>();
        if (!r) continue;
        ASSERT_EQ(r->mesh->validate(), "") << p->gameObject().name();
        // Brings the part's bounds into the car's own space, where the body's box is given, so the
        // car's place in the world cancels out.
        const Bounds b = r->mesh->bounds().transformed(glm::inverse(car->transform().localToWorldMatrix()) *
                                                       p->transform().localToWorldMatrix());
        // A wheel is measured against the ground instead of the body: its lowest point is near 0
        // and its height is twice the radius, 0.7 for a radius of 0.35.
        if (p->category == PartCategory::Wheels) {
            EXPECT_NEAR(b.min.y, 0.f, 0.02f) << "wheel " << p->index;
            EXPECT_NEAR(b.size().y, 2.f * design().wheelRadius, 0.03f);
            continue;
        }
        // Two boxes meet only if they overlap on all three axes. This compares bounding boxes, not
        // the actual surfaces.
        const bool touches = b.min.x <= near.max.x && b.max.x >= near.min.x && b.min.y <= near.max.y &&
                             b.max.y >= near.min.y && b.min.z <= near.max.z && b.max.z >= near.min.z;
        EXPECT_TRUE(touches) << p->gameObject().name() << " floats away from the body";
    }

    const size_t shown = triangles(*car, true), total = triangles(*car, false);
    EXPECT_LE(shown, 4000u) << "triangles drawn for one car";
    EXPECT_LE(total, 16000u) << "triangles of the car with every part";
    EXPECT_GT(shown, 600u) << "a shaped body, not a box";
}

// The upper bound is exclusive and written by hand, so indices 0 to 14 run and a longer catalogue
// needs a larger number here. The design names become test names, so they have to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, CarModelTest, ::testing::Range<size_t>(0, 15),
                         [](const auto& info) { return scenes::carDesigns()[info.param].name; });

}  // namespace
