/*
 * Checks the layout that generateCity returns as plain data: counts, geometry, overlaps, lane and
 * lamp placement, repeatability, and how bad parameters are corrected. Most tests share one city
 * built from seed 42 before the first of them runs, and they read it through a const reference, so
 * their order does not matter. The remaining tests build small cities of their own or test the
 * overlap helper that the building checks rely on. Distances are compared with small tolerances
 * because positions come from float sums.
 */
#include "city/CityGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "city/CityMeshes.h"
#include "engine/base/Log.h"
#include "tests/city/Footprint.h"

namespace city {
namespace {

using engine::Log;
using engine::LogLevel;
using engine::Vec2;
using engine::Vec3;
using test::Footprint;
using test::overlaps;

// Drops the height. The y of the resulting Vec2 is the world z, which is why rect bounds are
// compared with z values further down.
Vec2 ground(const Vec3& p) {
    return {p.x, p.z};
}
// Yaw 0 looks along +z and a quarter turn looks along +x: sin(pi/2) is 1 and cos(pi/2) is about 0.
Vec3 forwardOf(float yaw) {
    return {std::sin(yaw), 0, std::cos(yaw)};
}

// Generation runs once for the whole suite, not once per test. The statics hold the result, and
// the layout stays valid until TearDownTestSuite deletes it.
class DefaultCity : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Log::startCapture();
        params_ = CityParams{};
        params_.seed = 42;
        city_ = new CityLayout(generateCity(params_));
        // Taken while the capture is still on and kept in a static, since the test that checks it
        // runs later.
        errorsWhileGenerating_ = Log::captured().size();
        Log::stopCapture();
    }
    static void TearDownTestSuite() {
        delete city_;
        city_ = nullptr;
    }
    static const CityLayout& city() { return *city_; }

    static inline CityParams params_;
    static inline CityLayout* city_ = nullptr;
    static inline size_t errorsWhileGenerating_ = 0;
};

// Tests the helper itself, because a wrong answer here would make the building checks below
// meaningless.
TEST(OverlapCheck, SeesTurnedCornersAndIgnoresTouching) {
    auto box = [](Vec2 c, Vec2 size, float yaw) {
        Building b;
        b.center = {c.x, 5, c.y};
        b.size = {size.x, 10, size.y};
        b.yaw = yaw;
        return Footprint::of(b);
    };
    const Footprint unit = Footprint::of(Rect{{0, 0}, {10, 10}});
    struct Case {
        const char* name;
        Footprint other;
        bool overlap;
    };
    // The diamond's half diagonal is 4 * 1.414 = 5.66, so from x = 15.5 its corner reaches 9.84,
    // inside the square's edge at 10, and from 16 it stops at 10.34. The thin box has no corner
    // inside the square, nor the square one inside it, so testing corners alone would miss that
    // overlap. In the last case the bounding box reaches down to 8.96, yet along the diagonal the
    // turned face lies at 15.67, beyond the square's corner at 14.14.
    const Case cases[] = {
        {"diamond corner poking in", box({15.5f, 5}, {8, 8}, 0.7854f), true},
        {"diamond clear of the side", box({16.0f, 5}, {8, 8}, 0.7854f), false},
        {"axis box touching the side", box({15, 5}, {10, 10}, 0), false},
        {"long thin box crossing diagonally", box({5, 5}, {30, 1}, 0.5f), true},
        {"turned box beside a corner, AABBs overlap", box({13.2f, 13.2f}, {6, 6}, 0.7854f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(overlaps(unit, c.other), c.overlap) << c.name;
}

TEST_F(DefaultCity, GeneratesWithoutErrorsAndSpansAKilometre) {
    EXPECT_EQ(errorsWhileGenerating_, 0u);
    const Vec2 span = city().bounds.size();
    EXPECT_GE(span.x, 1000.f);
    EXPECT_GE(span.y, 1000.f);
    // Eight blocks a side, which fits the nine crossings a side counted next.
    EXPECT_EQ(city().blocks.size(), 64u);
    // 9 crossings a side; 8 streets along each of the 9 grid lines in each direction.
    EXPECT_EQ(city().crossings.size(), 81u);
    EXPECT_EQ(city().streets.size(), 144u);
    const Ground& g = city().ground;
    // The ground is a square, so its side must cover the longer span plus the margin on both ends.
    EXPECT_GE(g.size, std::max(span.x, span.y) + 2 * params_.groundMargin - 1e-3f);
    EXPECT_LE(g.center.x - g.size / 2, city().bounds.min.x);
    EXPECT_GE(g.center.z + g.size / 2, city().bounds.max.y);
}

TEST_F(DefaultCity, StreetGridIsClosedWithACrossingAtEveryNode) {
    // Must be a reference: the crossing's index is worked out below from its address inside the
    // vector, which a copy would not have.
    for (const Crossing& c : city().crossings) {
        const bool edgeX = c.gridX == 0 || c.gridX == params_.blocksX;
        const bool edgeZ = c.gridZ == 0 || c.gridZ == params_.blocksZ;
        // Inner crossings have 4 arms, those on an edge 3 and the corners 2. With gridX 0 and
        // gridZ 3, for instance, 4 - 1 - 0 = 3.
        EXPECT_EQ(c.armCount(), 4 - int(edgeX) - int(edgeZ)) << c.gridX << "," << c.gridZ;
        for (int arm = 0; arm < 4; ++arm) {
            const int s = c.arms[size_t(arm)];
            // A negative entry means no street leaves in that direction, as on the outer edge, and
            // must not be used as an index.
            if (s < 0) continue;
            const Street& st = city().streets[size_t(s)];
            // The street's end at this crossing lies on the crossing's edge in the arm's direction.
            const Vec3 end = st.fromCrossing == int(&c - city().crossings.data()) ? st.start : st.end;
            EXPECT_NEAR(glm::distance(end, c.center + armDirection(arm) * (c.size / 2)), 0, 1e-3f);
        }
    }
    const float lanes = 2.f * float(params_.lanesPerDirection) * params_.laneWidth;
    for (const Street& s : city().streets) {
        EXPECT_FLOAT_EQ(s.width, lanes);
        // A street runs from crossing edge to crossing edge, so it is as long as a block and
        // leaves out the crossings themselves.
        EXPECT_NEAR(s.length(), params_.blockSize, 1e-3f);
    }
}

// One crosswalk over every arm: across the whole carriageway, from the kerb of one corner sidewalk
// to the kerb of the other, in the band between them, with zebra stripes along the traffic inside it.
TEST_F(DefaultCity, ACrosswalkOverEveryArmFromCornerSidewalkToCornerSidewalk) {
    // A street counts once at both of its ends, so 144 streets give 288 arms.
    int arms = 0;
    for (const Crossing& c : city().crossings) arms += c.armCount();
    ASSERT_EQ(city().crosswalks.size(), size_t(arms));
    // A corner sidewalk is told apart by its size: it is no longer than the sidewalk width in
    // either direction, whereas a strip along a block is long in one. The tolerance in contains
    // accepts points lying exactly on the kerb.
    const auto onCorner = [&](Vec3 p) {
        return std::any_of(city().sidewalks.begin(), city().sidewalks.end(), [&](const Rect& r) {
            return r.size().x < params_.sidewalkWidth + 0.01f && r.size().y < params_.sidewalkWidth + 0.01f &&
                   r.contains(ground(p), 1e-3f);
        });
    };
    // Since the count already equals the number of arms, finding no repeated pair proves that no
    // arm is left out.
    std::set<std::pair<int, int>> seen;
    for (const Crosswalk& w : city().crosswalks) {
        const Crossing& c = city().crossings[size_t(w.crossing)];
        const int street = c.arms[size_t(w.arm)];
        ASSERT_GE(street, 0) << "over an arm with a street";
        EXPECT_TRUE(seen.insert({w.crossing, w.arm}).second) << "one per arm";
        const Street& st = city().streets[size_t(street)];
        EXPECT_NEAR(w.length(), st.width, 1e-3f) << "kerb to kerb";
        EXPECT_NEAR(std::abs(glm::dot(w.across(), st.direction())), 0.f, 1e-5f) << "square to the street";
        EXPECT_TRUE(onCorner(w.a) && onCorner(w.b)) << "both ends on corner sidewalks";
        EXPECT_FLOAT_EQ(w.halfWidth * 2.f, params_.sidewalkWidth) << "the band between them";
        const Rect band = w.area();
        // Both rects are axis-aligned, so two opposite corners inside the crossing put the whole
        // band inside it.
        EXPECT_TRUE(c.area().contains(band.min, 1e-3f) && c.area().contains(band.max, 1e-3f));
        const std::vector<Rect> stripes = crosswalkStripes(w);
        // Requires at least one stripe per 1.2 of width, rounded down: a width of 14 would need
        // 11.
        EXPECT_GE(stripes.size(), size_t(st.width / 1.2f));
        for (const Rect& r : stripes) {
            EXPECT_TRUE(band.contains(r.min) && band.contains(r.max)) << "inside the band";
            const Vec2 size = r.size();
            const float alongTraffic = st.axis == StreetAxis::AlongX ? size.x : size.y;
            const float acrossTraffic = st.axis == StreetAxis::AlongX ? size.y : size.x;
            EXPECT_GT(alongTraffic, acrossTraffic) << "bars along the traffic";
        }
        // Evenly spread: as far from one kerb as from the other.
        if (!stripes.empty()) {
            const Vec3 u = w.across();
            // Signed distance of a stripe from the middle of the crosswalk, measured from kerb to
            // kerb. The first and last stripes must give opposite values, such as -5 and 5.
            auto at = [&](const Rect& r) {
                return glm::dot(Vec3{r.center().x, 0, r.center().y} - w.center(), u);
            };
            EXPECT_NEAR(at(stripes.front()), -at(stripes.back()), 1e-3f);
        }
    }
}

TEST_F(DefaultCity, BuildingsAreVariedAndDrawFromThePalettes) {
    const auto& b = city().buildings;
    ASSERT_GT(b.size(), 300u);
    // Heights from 20 up to 60 count as neither towers nor low buildings, so the two counts need
    // not add up to the total.
    const size_t towers = size_t(std::count_if(b.begin(), b.end(), [](auto& x) { return x.size.y >= 60; }));
    const size_t low = size_t(std::count_if(b.begin(), b.end(), [](auto& x) { return x.size.y < 20; }));
    EXPECT_GE(towers, 5u);
    EXPECT_LT(towers, b.size() / 5);
    EXPECT_GT(low, b.size() / 2);
    std::set<BuildingStyle> styles;
    std::set<float> widths;
    std::set<uint32_t> windowSeeds;
    for (const Building& x : b) {
        styles.insert(x.style);
        widths.insert(x.size.x);
        windowSeeds.insert(x.windowsSeed);
        // The comparison is exact, so a building must carry a palette colour unchanged; a tinted
        // one would fail.
        bool inPalette = false;
        for (const auto& palette : cityPalettes()) {
            inPalette |= std::find(palette.begin(), palette.end(), x.color) != palette.end();
        }
        EXPECT_TRUE(inPalette);
        EXPECT_GT(x.size.x, 0);
        EXPECT_GT(x.size.z, 0);
        // Puts the base on the ground: a building 60 high has its centre at 30.
        EXPECT_NEAR(x.center.y, x.size.y / 2, 1e-3f);
    }
    EXPECT_EQ(styles.size(), 3u);
    EXPECT_GT(widths.size(), b.size() / 2);
    // Allows a few repeated seeds. Multiplying before dividing matters, as 9 / 10 in integers
    // would be 0.
    EXPECT_GT(windowSeeds.size(), b.size() * 9 / 10);
    const auto& lots = city().openLots;
    EXPECT_TRUE(std::any_of(lots.begin(), lots.end(), [](auto& l) { return l.kind == OpenLotKind::Park; }));
    EXPECT_TRUE(std::any_of(lots.begin(), lots.end(), [](auto& l) { return l.kind == OpenLotKind::Empty; }));
}

// Buildings clear of each other, of open lots, the carriageways, the crossings and the sidewalks.
TEST_F(DefaultCity, NoBuildingOverlapsAnotherOrTheStreets) {
    // Runs parallel to names: both get one entry per obstacle in the same order, so index j finds
    // the label for a failure message. Keep the pushes paired.
    std::vector<Footprint> others;
    std::vector<std::string> names;
    for (const Street& s : city().streets)
        others.push_back(Footprint::of(s.road())), names.push_back("street");
    for (const Crossing& c : city().crossings)
        others.push_back(Footprint::of(c.area())), names.push_back("crossing");
    for (const Rect& r : city().sidewalks) others.push_back(Footprint::of(r)), names.push_back("sidewalk");
    for (const OpenLot& l : city().openLots)
        others.push_back(Footprint::of(l.area)), names.push_back("open lot");
    std::vector<Footprint> buildings;
    for (const Building& b : city().buildings) buildings.push_back(Footprint::of(b));

    // Cheap filter before the exact test. It compares centre distances with the sum of the half
    // diagonals, which no turn can exceed, so it never drops a real overlap. Two 10 by 10 boxes
    // have 7.07 each, so centres 15 apart on one axis are skipped.
    auto nearby = [](const Footprint& a, const Footprint& b) {
        const Vec2 d = glm::abs(a.center - b.center);
        const float ra = glm::length(a.half), rb = glm::length(b.half);
        return d.x < ra + rb && d.y < ra + rb;
    };
    // Stops the outer loop after about five failures to keep the output readable. The inner loops
    // still finish, so a few more may be reported.
    int faults = 0;
    for (size_t i = 0; i < buildings.size() && faults < 5; ++i) {
        EXPECT_TRUE(city().bounds.contains(buildings[i].center));
        // Starts after i, so a pair is tested once and a building is never tested against itself.
        for (size_t j = i + 1; j < buildings.size(); ++j) {
            if (nearby(buildings[i], buildings[j]) && overlaps(buildings[i], buildings[j])) {
                ADD_FAILURE() << "building " << i << " overlaps building " << j;
                ++faults;
            }
        }
        for (size_t j = 0; j < others.size(); ++j) {
            if (nearby(buildings[i], others[j]) && overlaps(buildings[i], others[j])) {
                ADD_FAILURE() << "building " << i << " overlaps a " << names[j];
                ++faults;
            }
        }
    }
}

TEST_F(DefaultCity, SpawnPointsLieOnLaneCentresFacingTravel) {
    const LaneGraph& graph = city().laneGraph;
    // One spawn point per lane by count; the loop then ties each point to the lane it names.
    ASSERT_EQ(city().spawnPoints.size(), graph.lanes().size());
    std::vector<Footprint> buildings;
    for (const Building& b : city().buildings) buildings.push_back(Footprint::of(b));
    for (const SpawnPoint& sp : city().spawnPoints) {
        ASSERT_GE(sp.lane, 0);
        const Lane& lane = graph.lanes()[size_t(sp.lane)];
        const auto near = graph.nearest(sp.position);
        // An assertion, not an expectation, because the result is dereferenced on the next line.
        ASSERT_TRUE(near);
        EXPECT_LT(near->distance, 1e-3f);
        // On its own lane's centre line, not only near some lane.
        const Vec3 rel = sp.position - lane.start;
        // Removing the part of rel that runs along the lane leaves the sideways offset. On a lane
        // along x, a rel of (40, 0, 2) leaves (0, 0, 2), an offset of 2. This relies on direction
        // having unit length.
        EXPECT_LT(glm::length(rel - lane.direction * glm::dot(rel, lane.direction)), 1e-3f);
        // A spawn point stores its heading twice, as a rotation and as a yaw, and both must match
        // the lane.
        EXPECT_NEAR(glm::distance(sp.rotation * engine::kForward, lane.direction), 0, 1e-4f);
        EXPECT_NEAR(glm::distance(forwardOf(sp.yaw), lane.direction), 0, 1e-4f);
        EXPECT_TRUE(city().streets[size_t(lane.street)].road().contains(ground(sp.position)));
        for (const Crossing& c : city().crossings) EXPECT_FALSE(c.area().contains(ground(sp.position)));
        for (const Footprint& b : buildings) ASSERT_FALSE(b.contains(ground(sp.position)));
    }
}

TEST_F(DefaultCity, LampsStandOnSidewalksFacingTheRoad) {
    size_t poles = 0, spots = 0;
    for (const Lamp& lamp : city().lamps) {
        const Vec2 at = ground(lamp.position);
        EXPECT_TRUE(std::any_of(city().sidewalks.begin(), city().sidewalks.end(),
                                [&](const Rect& r) { return r.contains(at, 1e-3f); }))
            << at.x << "," << at.y;
        // A point 1.5 in front of the lamp. For a pole it must land on a carriageway, so this
        // checks both the facing and that the pole stands near the kerb.
        const Vec3 ahead = lamp.position + forwardOf(lamp.yaw) * 1.5f;
        if (lamp.kind == LampKind::Pole) {
            ++poles;
            EXPECT_FLOAT_EQ(lamp.lightHeight, params_.poleLightHeight);
            EXPECT_TRUE(std::any_of(city().streets.begin(), city().streets.end(),
                                    [&](const Street& s) { return s.road().contains(ground(ahead)); }));
        } else {
            ++spots;
            EXPECT_FLOAT_EQ(lamp.lightHeight, params_.spotLightHeight);
            // A spot must stand within a crossing's area, and stepping ahead must bring it nearer
            // that crossing's centre, which shows that it faces inwards.
            EXPECT_TRUE(std::any_of(city().crossings.begin(), city().crossings.end(), [&](const Crossing& c) {
                return c.area().contains(at) &&
                       glm::distance(ahead, c.center) < glm::distance(lamp.position, c.center);
            }));
        }
    }
    EXPECT_EQ(spots, 2 * city().crossings.size());
    // Both sides of every street, lamps about lampSpacing apart.
    const float perSide = float(poles) / float(2 * city().streets.size());
    // Block length divided by lamps per side gives the mean spacing: 4 lamps on a side of 110 are
    // 27.5 apart. The 20 percent slack is there because a side holds a whole number of lamps.
    EXPECT_NEAR(params_.blockSize / perSide, params_.lampSpacing, 0.2f * params_.lampSpacing);
}

TEST(CityGenerator, SameSeedSameLayoutOtherSeedOtherBuildings) {
    CityParams p;
    p.blocksX = 4;
    p.blocksZ = 3;
    p.seed = 7;
    const CityLayout a = generateCity(p);
    const CityLayout b = generateCity(p);
    EXPECT_EQ(layoutHash(a), layoutHash(b));
    // Equal sizes must hold before the loop indexes both lists.
    ASSERT_EQ(a.crosswalks.size(), b.crosswalks.size());
    for (size_t i = 0; i < a.crosswalks.size(); ++i) {
        EXPECT_EQ(a.crosswalks[i].a, b.crosswalks[i].a);
        EXPECT_EQ(a.crosswalks[i].b, b.crosswalks[i].b);
    }
    // The hash sees the crosswalks.
    CityLayout moved = a;
    // Shifts one crosswalk end in a copy. If the hash ignored crosswalks, the equality above could
    // pass even when they differed.
    moved.crosswalks.back().b.x += 0.5f;
    EXPECT_NE(layoutHash(moved), layoutHash(a));
    p.seed = 8;
    const CityLayout c = generateCity(p);
    EXPECT_NE(layoutHash(a), layoutHash(c));
    // Flattens building positions and heights for direct comparison, so that a new seed is shown
    // to change the buildings and not merely the hash.
    auto centres = [](const CityLayout& l) {
        std::vector<float> v;
        for (const Building& x : l.buildings) v.insert(v.end(), {x.center.x, x.center.z, x.size.y});
        return v;
    };
    EXPECT_EQ(centres(a), centres(b));
    EXPECT_NE(centres(a), centres(c));
}

// Each row breaks one parameter, names the field the logged error must mention, and gives the
// value the layout must end up with.
TEST(CityGenerator, BadParamsAreClampedWithALoggedError) {
    struct Case {
        const char* field;
        std::function<void(CityParams&)> set;
        std::function<bool(const CityParams&)> clamped;
    };
    // NaN compares false with every number, so a plain range check can let it through. It also has
    // its own outcome here: a NaN blockSize becomes 110, whereas -10 is raised to the lower limit
    // of 30.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"blocksX", [](CityParams& p) { p.blocksX = 0; }, [](auto& p) { return p.blocksX == 1; }},
        {"blocksZ", [](CityParams& p) { p.blocksZ = -5; }, [](auto& p) { return p.blocksZ == 1; }},
        {"blocksX", [](CityParams& p) { p.blocksX = 1 << 30; }, [](auto& p) { return p.blocksX == 64; }},
        {"blockSize", [](CityParams& p) { p.blockSize = -10; }, [](auto& p) { return p.blockSize == 30; }},
        {"blockSize", [&](CityParams& p) { p.blockSize = nan; }, [](auto& p) { return p.blockSize == 110; }},
        {"laneWidth", [](CityParams& p) { p.laneWidth = -1; }, [](auto& p) { return p.laneWidth == 2.5f; }},
        {"lanesPerDirection", [](CityParams& p) { p.lanesPerDirection = 0; },
         [](auto& p) { return p.lanesPerDirection == 1; }},
        {"sidewalkWidth", [](CityParams& p) { p.sidewalkWidth = -2; },
         [](auto& p) { return p.sidewalkWidth == 1; }},
        {"lampSpacing", [](CityParams& p) { p.lampSpacing = 0; }, [](auto& p) { return p.lampSpacing == 5; }},
        {"groundMargin", [](CityParams& p) { p.groundMargin = -1; },
         [](auto& p) { return p.groundMargin == 0; }},
        {"spotLightHeight", [&](CityParams& p) { p.spotLightHeight = -nan; },
         [](auto& p) { return p.spotLightHeight == 6; }},
    };
    for (const Case& c : cases) {
        CityParams p;
        // Keeps the runs small. These are set before c.set, so that a row testing a block count
        // can override them.
        p.blocksX = 2;
        p.blocksZ = 1;
        c.set(p);
        Log::startCapture();
        const CityLayout city = generateCity(p);
        // Searched before the capture is stopped.
        EXPECT_TRUE(Log::contains(LogLevel::Error, c.field)) << c.field;
        Log::stopCapture();
        // Reads the parameters stored in the layout, which are the corrected ones the city was
        // built from.
        EXPECT_TRUE(c.clamped(city.params)) << c.field;
        EXPECT_EQ(city.blocks.size(), size_t(city.params.blocksX * city.params.blocksZ)) << c.field;
        // Even the smallest corrected city must still be drivable, with lanes and somewhere to
        // spawn.
        EXPECT_FALSE(city.laneGraph.lanes().empty()) << c.field;
        EXPECT_FALSE(city.spawnPoints.empty()) << c.field;
        for (const Building& b : city.buildings) {
            // Catches a bad value that slipped past the correction and spread into the geometry.
            EXPECT_TRUE(std::isfinite(b.center.x) && std::isfinite(b.size.y)) << c.field;
            EXPECT_TRUE(city.bounds.contains(ground(b.center))) << c.field;
        }
    }
}

}  // namespace
}  // namespace city
