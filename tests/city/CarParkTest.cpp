#include <gtest/gtest.h>

#include <vector>

#include "city/CityMeshes.h"

namespace city {
namespace {

using engine::Vec2;
using engine::Vec3;

Rect footprint(const ParkedCar& c) {
    const Vec2 half = c.alongX ? Vec2{kParkedCarSize.z, kParkedCarSize.x} * 0.5f
                               : Vec2{kParkedCarSize.x, kParkedCarSize.z} * 0.5f;
    return {Vec2{c.position.x, c.position.z} - half, Vec2{c.position.x, c.position.z} + half};
}

bool overlap(const Rect& a, const Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// Cars in a car park stand inside the lot, on the ground, apart from each other, nose to the aisle;
// a park or a lot too small for a bay gets none.
TEST(CarParkTest, CarsStandInsideTheLotApartAndFacingTheAisle) {
    struct Case {
        Rect area;
        OpenLotKind kind;
        bool expectCars;
    };
    const Case cases[] = {
        {{{10, 10}, {40, 32}}, OpenLotKind::Empty, true},  // two rows along X
        {{{-5, 0}, {7, 30}}, OpenLotKind::Empty, true},    // one row along Z
        {{{0, 0}, {30, 30}}, OpenLotKind::Park, false},
        {{{0, 0}, {3, 3}}, OpenLotKind::Empty, false},
    };
    for (const Case& c : cases) {
        const OpenLot lot{c.area, c.kind, 0};
        std::vector<ParkedCar> cars;
        for (uint64_t seed = 1; seed < 6 && cars.empty(); ++seed) cars = carParkCars(lot, seed);
        EXPECT_EQ(!cars.empty(), c.expectCars);
        const Vec2 mid = c.area.center();
        for (size_t i = 0; i < cars.size(); ++i) {
            const Rect f = footprint(cars[i]);
            EXPECT_TRUE(c.area.contains(f.min) && c.area.contains(f.max)) << "inside the lot";
            EXPECT_EQ(cars[i].position.y, 0.f);
            const float towardsMiddle =
                cars[i].alongX ? mid.x - cars[i].position.x : mid.y - cars[i].position.z;
            if (std::abs(towardsMiddle) > 0.5f) {
                EXPECT_GT(towardsMiddle * cars[i].heading, 0.f) << "nose in";
            }
            for (size_t k = 0; k < i; ++k) EXPECT_FALSE(overlap(f, footprint(cars[k]))) << i << " and " << k;
        }
        const auto again = carParkCars(lot, 3);
        const auto first = carParkCars(lot, 3);
        ASSERT_EQ(again.size(), first.size());
        for (size_t i = 0; i < again.size(); ++i) EXPECT_EQ(again[i].position, first[i].position);
    }
}

}  // namespace
}  // namespace city
