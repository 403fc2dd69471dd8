#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include "city/CityBuilder.h"
#include "city/CityGenerator.h"
#include "city/CityMaker.h"
#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/render/Mesh.h"
#include "tests/support/Harness.h"

TEST(Probe, Stats) {
    testing_support::Harness h;
    auto layout = city::generateCity({});
    auto t0 = std::chrono::steady_clock::now();
    auto* root = city::buildCity(h.world(), layout);
    auto t1 = std::chrono::steady_clock::now();
    h.frames(1);
    auto t2 = std::chrono::steady_clock::now();
    auto rs = root->getComponentsInChildren<engine::MeshRenderer>();
    auto cs = root->getComponentsInChildren<engine::BoxCollider>();
    size_t verts = 0, bverts = 0;
    for (auto* r : rs) verts += r->mesh->vertexCount();
    for (auto* r : root->getComponent<city::CityMaker>()->buildingRenderers()) bverts += r->mesh->vertexCount();
    std::printf("build %.1f ms frame %.1f ms renderers %zu colliders %zu objects %zu verts %zu bverts %zu buildings %zu lamps %zu\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(),
                std::chrono::duration<double, std::milli>(t2 - t1).count(), rs.size(), cs.size(),
                h->objects().size(), verts, bverts, layout.buildings.size(), layout.lamps.size());
    for (auto& l : engine::Log::captured()) std::printf("log: %s\n", l.text.c_str());
}
