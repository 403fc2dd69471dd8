#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "city/CityMaker.h"
#include "city/CityMeshes.h"
#include "city/Pedestrians.h"
#include "city/TrafficSystem.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderFrame.h"
#include "game/flow/CarSpawner.h"
#include "game/world/DayNight.h"
#include "scenes/Scenes.h"
#include "tests/window/OffscreenWindow.h"

// The look of the city and of a race track in a real window (SDL's offscreen driver), by day and by
// night at every quality level: a varied picture, lit windows at night, the player's car in view,
// shadows that never go black, levels that look different, and a track with its scenery rather than a
// bare field. The shots are kept in the build directory as citylook-*.png.

namespace {

constexpr int kWidth = 960, kHeight = 540;
// Below the HUD's top row and above its bottom read-outs.
constexpr int kBandTop = 100, kBandBottom = 430;

// A frame with the measures these checks take.
struct Shot : window_test::Shot {
    float luma(int x, int y) const {
        const unsigned char* p = at(x, y);
        return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.f;
    }
    // Colours on a 32-level grid per channel in the band, with the largest one's share.
    std::pair<size_t, double> colours(int y0 = kBandTop, int y1 = kBandBottom) const {
        std::map<int, int> n;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = at(x, y);
                ++n[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
            }
        int top = 0;
        for (const auto& [c, k] : n) top = std::max(top, k);
        return {n.size(), static_cast<double>(top) / ((y1 - y0) * w)};
    }
    template <class F>
    double share(int x0, int y0, int x1, int y1, F&& f) const {
        int k = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) k += f(at(x, y), luma(x, y)) ? 1 : 0;
        return static_cast<double>(k) / ((x1 - x0) * (y1 - y0));
    }
    double meanDifference(const Shot& o) const {
        double sum = 0;
        for (size_t i = 0; i < px.size(); ++i) sum += std::abs(int(px[i]) - int(o.px[i]));
        return sum / static_cast<double>(px.size());
    }
};

double mean(const Shot& s) {
    double sum = 0;
    for (int y = kBandTop; y < kBandBottom; ++y)
        for (int x = 0; x < s.w; ++x) sum += s.luma(x, y);
    return sum / ((kBandBottom - kBandTop) * s.w);
}

class CityLookWindowTest : public window_test::OffscreenWindowTest {
protected:
    void SetUp() override {
        makeWorld(9);
        scenes::registerScenes(world->sceneList());
        if (!openWindow(kWidth, kHeight)) return;
        world->prefs().setInt("FirstCome", 1);
        world->prefs().setInt("Guide", 9);
        world->prefs().setInt("PostProcessing", 1);
    }
    Shot shot(const std::string& name) {
        return Shot{shoot(std::filesystem::path(OPENCITY_BUILD_DIR) / ("citylook-" + name + ".png"))};
    }
    // Where a world point lands on the screen.
    glm::ivec2 project(engine::Vec3 p) const { return window_test::screenPoint(p, kWidth, kHeight); }
    // Red pixels (paint or tail lamps) round the player's car on the screen.
    double carRed(const Shot& s) {
        EXPECT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
        if (!CarSpawner::Instance || !CarSpawner::Instance->playerCar) return 0;
        const glm::ivec2 c =
            project(CarSpawner::Instance->playerCar->transform().position() + engine::Vec3(0, 0.7f, 0));
        EXPECT_TRUE(c.x > 60 && c.x < kWidth - 60 && c.y > 60 && c.y < kHeight - 60) << c.x << ", " << c.y;
        const int x0 = std::clamp(c.x - 60, 0, kWidth), x1 = std::clamp(c.x + 60, 0, kWidth);
        const int y0 = std::clamp(c.y - 50, 0, kHeight), y1 = std::clamp(c.y + 50, 0, kHeight);
        if (x1 <= x0 || y1 <= y0) return 0;
        return s.share(x0, y0, x1, y1, [](const unsigned char* p, float) {
            return p[0] > 100 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
        });
    }
};

TEST_F(CityLookWindowTest, FreeMapByDayAndByNightAtEveryQualityLevel) {
    world->prefs().setInt("DayNight", 0);  // a night
    world->quality().setLevel(0);
    ASSERT_TRUE(world->loadSceneNow("FreeMap"));
    frames(90);
    DayNight* cycle = DayNight::Instance.get();
    ASSERT_NE(cycle, nullptr);
    ASSERT_TRUE(cycle->isNight);
    std::vector<Shot> night, day;
    for (int level = 0; level < 3; ++level) {
        world->quality().setLevel(level);
        frames(2);
        night.push_back(shot("night-q" + std::to_string(level)));
    }
    cycle->SwitchDayNight();
    frames(5);
    for (int level = 0; level < 3; ++level) {
        world->quality().setLevel(level);
        frames(2);
        day.push_back(shot("day-q" + std::to_string(level)));
    }
    world->quality().setLevel(1);
    frames(2);
    const Shot dayAgain = shot("day-q1-again");

    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const Shot& n = night[static_cast<size_t>(level)];
        const Shot& d = day[static_cast<size_t>(level)];
        ASSERT_EQ(n.w, kWidth);
        ASSERT_EQ(d.w, kWidth);
        // A varied city, not a few flat colours.
        EXPECT_GT(d.colours().first, 400u);
        EXPECT_GT(n.colours().first, 250u);
        EXPECT_LT(d.colours().second, 0.5) << "no single colour fills the view";
        // Night: dark, with lit windows above the street (bright, warm or white, in the upper band).
        EXPECT_LT(mean(n), mean(d) * 0.7);
        // High on the facades, above the lamps' reach and clear of the buttons and the mini-map: only
        // lit rooms are bright there (lamp-lit walls would not reach up so far).
        const double lit =
            n.share(150, 70, 760, 140, [](const unsigned char*, float l) { return l > 0.45f; });
        EXPECT_GT(lit, 0.05) << "lit windows at night";
        EXPECT_GT(carRed(n), 0.003) << "the player's tail lamps at night";
        EXPECT_GT(carRed(d), 0.01) << "the player's car by day";
    }
    // Soft shadows at the top level keep the ambient light: they add next to no near-black pixels
    // (the car's glass and tyres are black at every level).
    const auto black = [](const Shot& s) {
        return s.share(0, kBandTop, kWidth, kBandBottom,
                       [](const unsigned char*, float l) { return l < 0.05f; });
    };
    EXPECT_LT(black(day[2]), black(day[1]) + 0.01);
    // The levels look different: more than the same level shot twice (traffic and people move). The
    // lamps' pools show per-pixel light at night; shadows and highlights show by day.
    const double noise = day[1].meanDifference(dayAgain);
    EXPECT_GT(night[0].meanDifference(night[1]), noise + 0.3) << "per-pixel light";
    EXPECT_GT(day[2].meanDifference(day[1]), noise + 0.3) << "shadows and highlights";
}

TEST_F(CityLookWindowTest, RaceTrackHasItsSceneryAndNoBareField) {
    world->quality().setLevel(2);
    ASSERT_TRUE(world->loadSceneNow("Racing_0"));
    frames(90);
    ASSERT_NE(engine::GameObject::find("TrackScenery"), nullptr);
    const Shot s = shot("race-q2");
    ASSERT_EQ(s.w, kWidth);
    const auto [count, largest] = s.colours();
    EXPECT_GT(count, 400u) << "grandstand, crowd, barriers, boards";
    EXPECT_LT(largest, 0.5);
    EXPECT_LT(s.share(0, kBandTop, kWidth, kBandBottom,
                      [](const unsigned char* p, float) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; }),
              0.4)
        << "no endless green field";
    // The red and white barriers and kerbs.
    EXPECT_GT(s.share(0, kBandTop, kWidth, kBandBottom,
                      [](const unsigned char* p, float) { return p[0] > 150 && p[1] < 80 && p[2] < 80; }),
              0.01);
    EXPECT_GT(carRed(s), 0.01) << "the player's car";
}

// Looking out of the city from its last street: hills close the view, not the ground's end.
TEST_F(CityLookWindowTest, TheCityEdgeIsHiddenByHills) {
    world->prefs().setInt("DayNight", 1);
    world->quality().setLevel(2);
    ASSERT_TRUE(world->loadSceneNow("FreeMap"));
    frames(30);
    auto* maker = world->findObjectOfType<city::CityMaker>();
    ASSERT_NE(maker, nullptr);
    const city::Rect bounds = maker->layout().bounds;
    const engine::Vec3 from{bounds.max.x - 2.f, 3.f, (bounds.min.y + bounds.max.y) * 0.5f};
    const auto aim = [&] {
        engine::Camera::main()->transform().setPositionAndRotation(
            from, glm::quatLookAtLH(glm::normalize(engine::Vec3{1, 0.02f, 0}), engine::kUp));
    };
    frontEnd->pumpEvents(*world);
    world->tick(1.f / 60.f);
    aim();
    const auto file = std::filesystem::path(OPENCITY_BUILD_DIR) / "citylook-edge.png";
    ASSERT_TRUE(frontEnd->present(*world, &file));
    const Shot s{window_test::readShot(file)};
    ASSERT_FALSE(s.px.empty());
    // Just above the horizon, across the middle of the view: green hills, not sky.
    const double hills = s.share(200, kHeight / 2 - 40, kWidth - 200, kHeight / 2 - 5,
                                 [](const unsigned char* p, float) { return p[1] > p[2] && p[1] >= p[0]; });
    EXPECT_GT(hills, 0.6);
}

// A pedestrian knocked over by a car lies on the ground beside where they stood, then gets up.
TEST_F(CityLookWindowTest, AKnockedOverPedestrianLiesOnTheGround) {
    world->prefs().setInt("DayNight", 1);
    world->quality().setLevel(1);
    ASSERT_TRUE(world->loadSceneNow("FreeMap"));
    frames(20);
    auto* people = world->findObjectOfType<city::PedestrianSystem>();
    ASSERT_NE(people, nullptr);
    ASSERT_FALSE(people->pedestrians().empty());
    using State = city::PedestrianSystem::State;
    const auto& victim = people->pedestrians().front();
    // A car the others do not see, right on the first pedestrian, fast.
    std::vector<city::PedestrianMover> car;
    people->movers = [&](std::vector<city::PedestrianMover>& out) { out = car; };
    city::PedestrianMover m;
    m.position = victim.position;
    m.velocity = engine::Vec3{victim.heading.z, 0, -victim.heading.x} * 12.f;
    m.rotation = glm::quatLookAtLH(glm::normalize(m.velocity), engine::kUp);
    car = {m};
    frames(1);
    car.clear();
    ASSERT_EQ(victim.state, State::Fallen);
    frames(40);
    const auto lookAt = [&](const char* name) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        const engine::Vec3 at = victim.position;
        const engine::Vec3 eye = at + engine::Vec3{-4.f, 2.5f, -4.f};
        engine::Camera::main()->transform().setPositionAndRotation(
            eye, glm::quatLookAtLH(glm::normalize(at - eye), engine::kUp));
        const auto file = std::filesystem::path(OPENCITY_BUILD_DIR) / name;
        EXPECT_TRUE(frontEnd->present(*world, &file));
    };
    lookAt("citylook-pedestrian-down.png");
    EXPECT_EQ(victim.state, State::Fallen);
    EXPECT_LT(victim.position.y, 0.2f) << "on the ground or the kerb";
    frames(static_cast<int>(people->getUpSeconds * 60));
    EXPECT_NE(victim.state, State::Fallen) << "up again";
    lookAt("citylook-pedestrian-up.png");
}

}  // namespace

namespace {

// By day the crossings carry zebra stripes, flat on the asphalt and square to the street, and people
// walk over them: on the road between the kerbs, not floating.
TEST_F(CityLookWindowTest, CrosswalksAreStripedAndPeopleWalkOverThem) {
    world->prefs().setInt("DayNight", 1);
    world->quality().setLevel(1);
    ASSERT_TRUE(world->loadSceneNow("FreeMap"));
    frames(20);
    auto* people = world->findObjectOfType<city::PedestrianSystem>();
    auto* maker = world->findObjectOfType<city::CityMaker>();
    ASSERT_TRUE(people && maker && CarSpawner::Instance && CarSpawner::Instance->playerCar);
    const city::CityLayout& layout = maker->layout();
    const engine::Vec3 player = CarSpawner::Instance->playerCar->transform().position();
    // The crosswalk nearest the player's car, clear of it, with a few people sent over from both sides.
    int walk = -1;
    float nearest = 1e9f;
    for (size_t i = 0; i < layout.crosswalks.size(); ++i) {
        const float d = glm::distance(layout.crosswalks[i].center(), player);
        if (d > 20.f && d < nearest) nearest = d, walk = static_cast<int>(i);
    }
    ASSERT_GE(walk, 0);
    const city::Crosswalk& w = layout.crosswalks[static_cast<size_t>(walk)];
    // Where the crossing has signals, its walk has just begun.
    if (auto* traffic = city::TrafficSystem::Instance.get()) {
        double t = traffic->signalClock();
        const float offset = traffic->signalOffset(w.crossing);
        while (city::walkSignalFor(w.arm % 2, t, offset, traffic->signals) != city::WalkSignal::Walk &&
               t < traffic->signalClock() + traffic->signals.cycle())
            t += 0.1;
        traffic->setSignalClock(t);
    }
    for (size_t i = 0; i < 6; ++i) ASSERT_TRUE(people->sendAcross(i, walk, i % 2 == 0));
    frames(150);
    // Looking in from the street the crosswalk lies across, from a little above.
    const engine::Vec3 out = city::armDirection(w.arm);
    const auto look = [&](const char* name) {
        frontEnd->pumpEvents(*world);
        world->tick(1.f / 60.f);
        const engine::Vec3 eye = w.center() + out * 11.f + engine::Vec3{0, 5.f, 0};
        engine::Camera::main()->transform().setPositionAndRotation(
            eye, glm::quatLookAtLH(glm::normalize(w.center() - eye), engine::kUp));
        const auto file = std::filesystem::path(OPENCITY_BUILD_DIR) / name;
        EXPECT_TRUE(frontEnd->present(*world, &file));
        return Shot{window_test::readShot(file)};
    };
    const Shot s = look("citylook-crosswalk.png");
    ASSERT_EQ(s.w, kWidth);
    using State = city::PedestrianSystem::State;
    int crossing = 0;
    for (size_t i = 0; i < 6; ++i) {
        const auto& p = people->pedestrians()[i];
        if (p.state != State::Crossing || p.position.y != 0.f) continue;
        ++crossing;
        const glm::ivec2 at = project(p.position + engine::Vec3{0, 1.f, 0});
        EXPECT_TRUE(at.x > 0 && at.x < kWidth && at.y > 0 && at.y < kHeight) << "in view";
    }
    EXPECT_GE(crossing, 2) << "people on the road over the crosswalk";
    // Each stripe's middle is painted white and the asphalt between two stripes is dark, where the
    // layout puts them: stripes in line with the road, neither lifted off it nor flickering into it.
    // People and cars may stand on a few.
    const auto striped = [&](const Shot& shot, const city::Crosswalk& zebra) {
        const std::vector<city::Rect> stripes = city::crosswalkStripes(zebra);
        int white = 0, dark = 0, seen = 0;
        const auto sample = [&](engine::Vec2 p) {
            const glm::ivec2 at = project({p.x, 0.04f, p.y});
            return at.x >= 0 && at.x < kWidth && at.y >= kBandTop && at.y < kHeight ? shot.luma(at.x, at.y)
                                                                                    : -1.f;
        };
        for (size_t k = 0; k + 1 < stripes.size(); ++k) {
            const float on = sample(stripes[k].center());
            const float between = sample((stripes[k].center() + stripes[k + 1].center()) * 0.5f);
            if (on < 0.f || between < 0.f) continue;
            ++seen;
            white += on > 0.6f;
            dark += between < 0.35f;
        }
        EXPECT_GT(seen, 4);
        EXPECT_GE(white, seen * 3 / 4);
        EXPECT_GE(dark, seen * 3 / 4);
    };
    striped(s, w);
    // From high above the crossing: a zebra over each of its arms.
    const city::Crossing& c = layout.crossings[static_cast<size_t>(w.crossing)];
    frontEnd->pumpEvents(*world);
    world->tick(1.f / 60.f);
    // A little south of its middle, so the HUD's prompt at the bottom stays clear of it.
    const engine::Vec3 target = c.center - engine::Vec3{0, 0, 3.f};
    const engine::Vec3 eye = target + engine::Vec3{0, 45.f, -12.f};
    engine::Camera::main()->transform().setPositionAndRotation(
        eye, glm::quatLookAtLH(glm::normalize(target - eye), engine::kUp));
    const auto file = std::filesystem::path(OPENCITY_BUILD_DIR) / "citylook-crossing-above.png";
    ASSERT_TRUE(frontEnd->present(*world, &file));
    const Shot above{window_test::readShot(file)};
    int arms = 0;
    for (const city::Crosswalk& zebra : layout.crosswalks) {
        if (zebra.crossing != w.crossing) continue;
        SCOPED_TRACE("arm " + std::to_string(zebra.arm));
        striped(above, zebra);
        ++arms;
    }
    EXPECT_EQ(arms, c.armCount());
}

}  // namespace
