#pragma once
#include "city/CityLayout.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace city {

class CityMaker;

struct CityBuildOptions {
    // Sidewalks as raised slabs with colliders (wheels climb them); 0 lays them flat and without
    // colliders. Values outside [0, 0.5] are logged and clamped.
    float kerbHeight = 0.15f;
    bool windows = true;  // window bands on the buildings
    bool trees = true;    // trees in the parks
    bool lamps = true;    // pole and spot lamps
    // Pavement and lamp posts drawn from a few merged meshes (see batchStaticRenderers); off when
    // lamp posts are to be removed one by one later (their merged copies would stay).
    bool batchStatic = true;
};

// Turns a layout into game objects under one root "City-Maker" holding a CityMaker:
//   SpawnPoints/SpawnPoint   one per layout spawn point, facing along its lane
//   Ground/GroundTile        grass plane at y = 0 on static collision tiles of at most 100 m
//   Pavement/Street, Crossing  asphalt, markings and kerbs (with their colliders), one object each
//   Lamps/_LightV, _Spot_Light lamp post and head; the first child holds the Light (disabled: day)
//   Buildings/Block          one merged building mesh per block, a "Building" child per building
//                            with its static box colliders, and an "OpenLots" child for parks and
//                            empty lots
//   StaticBatch/Batch        with batchStatic: the pavement and the lamps merged per area and
//                            material (their own renderers disabled)
// Then runs CityMaker::onGenerated. Records with non-finite or impossible values are logged and
// skipped. The same layout always gives the same objects and meshes.
engine::GameObject* buildCity(engine::World& world, const CityLayout& layout,
                              const CityBuildOptions& options = {});

// The block contents of the maker's layout (buildings, their colliders, parks and empty lots) under
// a new "Buildings" child of the maker; used by buildCity and CityMaker::rebuildBuildings.
engine::GameObject* buildBlocks(CityMaker& maker);

}  // namespace city
