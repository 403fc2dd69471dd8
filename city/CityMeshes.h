#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "city/CityLayout.h"
#include "engine/render/Mesh.h"

namespace city {

// One box of a building in the building's frame (origin on the ground under the footprint's centre,
// axes turned by the yaw). Tiers stand on each other; the first covers the whole footprint and the
// top one covers the centre up to the full height, so the roof at the centre is at `size.y`.
struct BuildingTier {
    engine::Vec3 center{0};
    engine::Vec3 size{0};
};
std::vector<BuildingTier> buildingTiers(const Building& b);

// World placement of a building's frame.
engine::Mat4 buildingFrame(const Building& b);

// Heights of the flat pieces above the ground plane, far enough apart not to fight in the depth buffer.
inline constexpr float kAsphaltY = 0.02f;
inline constexpr float kMarkingY = 0.04f;
inline constexpr float kLotY = 0.03f;

// Builds the merged meshes of a city from a few unit meshes it keeps. Every mesh is relative to an
// `origin` (the position of the object that draws it). Colours ride on vertex tints, so each mesh
// needs only the materials named at each function.
class CityMeshes {
public:
    CityMeshes();

    // Submesh 0 the roofs, parapets, roof plant and awnings (and the plain walls without `windows`),
    // tinted; submesh 1 the facades on the facade atlas, tinted with each building's colour, empty
    // without `windows`.
    engine::Mesh buildings(std::span<const Building* const> buildings, engine::Vec3 origin,
                           bool windows) const;

    // One submesh: asphalt of `road` (skipped when null), the `markings` and the `kerbs` as slabs of
    // `kerbHeight` (flat paving when 0).
    engine::Mesh pavement(const Rect* road, std::span<const Rect> markings, std::span<const Rect> kerbs,
                          float kerbHeight, engine::Vec3 origin) const;

    // One submesh: grass of the parks with paths, benches and trees (placed from `seed`); the empty
    // lots as car parks with bay lines and the `parked` cars.
    engine::Mesh openLots(std::span<const OpenLot* const> lots, uint64_t seed, bool trees,
                          std::span<const struct ParkedCar> parked, engine::Vec3 origin) const;

    // Lamp meshes standing at the origin, facing +Z: submesh 0 the post, submesh 1 the lamp head.
    // The pole lamp's head hangs on an arm kPoleArmLength ahead of the post, at `lightHeight`.
    static engine::Mesh poleLamp(float lightHeight);
    static engine::Mesh spotLamp(float lightHeight);
    static constexpr float kPoleArmLength = 1.6f;

private:
    engine::Mesh unitBox_;
    engine::Mesh unitQuad_;
    engine::Mesh wallRing_;  // the four sides of a unit box
    engine::Mesh drum_;
    engine::Mesh trunk_;
    engine::Mesh crown_;
};

// A car standing in a car park, axis-aligned: `alongX` tells which way it points.
struct ParkedCar {
    engine::Vec3 position{0};  // on the ground under its middle
    bool alongX = false;
    float heading = 1;  // +1 or -1 along its axis
    engine::Color paint;
};
inline constexpr engine::Vec3 kParkedCarSize{1.8f, 1.45f, 4.2f};  // width, height, length
// The cars of an empty lot laid out as a car park: rows of bays along its long sides, some empty.
// Deterministic in `seed`.
std::vector<ParkedCar> carParkCars(const OpenLot& lot, uint64_t seed);

// White dashed lines between the lanes (the centre line included) and the stop lines at both ends.
std::vector<Rect> laneMarkings(const Street& street, float laneWidth);
// The zebra stripes of a crosswalk: bars along the traffic, evenly spaced from kerb to kerb and kept
// a little inside the band.
std::vector<Rect> crosswalkStripes(const Crosswalk& crosswalk);

}  // namespace city
