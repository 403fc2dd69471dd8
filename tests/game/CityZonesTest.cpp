/*
 * Runs the generated city in a headless harness and checks what happens when cars reach its event
 * zones and delivery points, then checks the pictures drawn for the city and track maps. The
 * fixture loads the "FreeMap" scene once per test and keeps the player's car and the pause hub;
 * driveOnto then moves a car by its pedal inputs, so the zones react to a moving body and not to a
 * direct call. Results are read from the hub's containers, the saved values and the active scene
 * name. The map tests at the end need no scene: they render an image and read pixels back at world
 * positions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "city/CityGenerator.h"
#include "city/CityLayout.h"
#include "city/CityMaker.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Widgets.h"
#include "game/events/Race.h"
#include "game/events/RacesController.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/CityMapImage.h"
#include "game/flow/MapObjects.h"
#include "game/flow/MiniMap.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/missions/DeliveryManager.h"
#include "game/missions/DeliveryPoint.h"
#include "game/missions/POIScreen.h"
#include "game/missions/TriggerType.h"
#include "scenes/CarCatalog.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"

using namespace engine;

namespace {

// The real city scene, run headless; cars are driven by their pedals onto the zones and points.
class CityZonesTest : public ::testing::Test {
protected:
    // The order matters: scenes are registered before one is loaded by name, and the preferences
    // are written before the load so that the scene starts with them. The player's car is looked
    // up after ten frames, and the fatal asserts end the set-up before a null spawner or car is
    // used.
    void SetUp() override {
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("Guide", 9);  // no hint windows pausing the run
        h->prefs().setInt("PauseGuide", 1);
        ASSERT_TRUE(h->loadSceneNow("FreeMap"));
        h.frames(10);
        ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
        player = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>();
        ASSERT_TRUE(player && player->isPlayerCar());
        hub = PauseUI::Instance.get();
    }
    // Stands the car `back` metres behind `target` along the target's axis, then drives it forward
    // with its pedals until its centre is over the target, and stops there.
    void driveOnto(vehicle::CarController* car, GameObject& target, float back = 18.f) {
        // The approach runs along the target's own forward axis, so the car arrives aligned with
        // the zone or point whichever way that faces. It starts half a metre above the target's
        // height.
        const Vec3 axis = target.transform().forward();
        const Vec3 from = target.transform().position() - axis * back + Vec3(0, 0.5f, 0);
        Rigidbody* rb = car->rigidbody();
        // The pose is written to both the body and the transform so that the two agree before the
        // next frame. Both velocities are cleared, because a car that was driven earlier would
        // otherwise carry its motion into this run.
        rb->setPosition(from);
        rb->setRotation(target.transform().rotation());
        rb->setVelocity({0, 0, 0});
        rb->setAngularVelocity({0, 0, 0});
        car->transform().setPositionAndRotation(from, target.transform().rotation());
        car->externalInput = true;
        h.frames(5);
        // The loop gives up after 3600 frames without reporting anything itself; the distance
        // check after it is what fails when the car never arrives. Leaving early needs both a
        // small remaining distance and a low speed, so a car rushing across the target does not
        // count as arrived.
        for (int i = 0; i < 60 * 60; ++i) {
            // This distance is signed: it turns negative once the car has passed the target, which
            // makes the wanted speed negative and brings the car back.
            const float ahead = glm::dot(target.transform().position() - car->transform().position(), axis);
            if (std::abs(ahead) < 0.4f && std::abs(car->speedKmh()) < 1.f) break;
            // Wanted speed falls to 0 over the last metres; the pedals chase it.
            const float want = std::clamp(ahead * 1.2f, -4.f, 6.f);
            // Speed is converted from km/h to m/s to match the wanted speed. At 18 m the wanted
            // 21.6 is capped at 6, and a standing car gets 3.6, capped to full throttle; at 2 m
            // the wanted speed is 2.4, so a car still doing 4 m/s gets a pedal of -0.96.
            const float v = car->speedKmh() / 3.6f;
            const float pedal = std::clamp((want - v) * 0.6f, -1.f, 1.f);
            car->throttleInput = pedal;
            car->brakeInput = 0;
            car->steerInput = 0;
            h.frames(1);
        }
        car->throttleInput = 0;
        car->brakeInput = 1;
        // This is the full distance, not the one along the axis, so a car that drifted sideways
        // fails here even though the loop ended normally.
        const float off = glm::distance(car->transform().position(), target.transform().position());
        EXPECT_LT(off, 1.5f) << "the driver reached " << target.name();
    }
    GameObject& zone(const char* name) {
        GameObject* go = GameObject::find(name);
        EXPECT_TRUE(go) << name;
        return *go;
    }
    // A container that was never assigned counts as closed.
    static bool open(const Ref<UiContainer>& c) { return c && c->isVisible(); }

    testing_support::Harness h;
    vehicle::CarController* player = nullptr;
    PauseUI* hub = nullptr;
};

TEST_F(CityZonesTest, EveryEventHasAZoneOnAStreetAwayFromTheStart) {
    std::set<std::pair<int, int>> found;
    // The layout is generated here a second time instead of being read from the scene, so the road
    // check depends on the scene's city coming from the same seed and default parameters.
    const city::CityLayout layout = city::generateCity([] {
        city::CityParams p;
        p.seed = 2027;
        return p;
    }());
    for (TriggerType* z : h->findObjectsOfType<TriggerType>()) {
        found.insert({static_cast<int>(z->type), z->raceSceneID});
        const Vec3 p = z->transform().position();
        const bool onRoad =
            std::any_of(layout.streets.begin(), layout.streets.end(), [&](const city::Street& s) {
                return s.road().contains({p.x, p.z}, 0.5f);
            });
        EXPECT_TRUE(onRoad) << z->gameObject().name() << " lies on a carriageway";
        // Zones keep more than 40 m from the waiting car, so the player does not begin the game
        // next to one.
        EXPECT_GT(glm::distance(p, CarSpawner::Instance->playerCar->transform().position()), 40.f);
    }
    // The pairs are trigger type and scene number. Type 0 covers races 0 to 7, types 1 and 2 cover
    // three events each, and the shop and tuning zones are types 3 and 4.
    for (int n = 0; n < 8; ++n) EXPECT_TRUE(found.count({0, n})) << "race " << n;
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(found.count({1, n})) << "drift " << n;
        EXPECT_TRUE(found.count({2, n})) << "destruction " << n;
        EXPECT_TRUE(h->sceneList().byName("Drift_" + std::to_string(n)));
        EXPECT_TRUE(h->sceneList().byName("Destructive_" + std::to_string(n)));
    }
    EXPECT_TRUE(found.count({3, 0})) << "shop";
    EXPECT_TRUE(found.count({4, 1})) << "tuning";
    // The race list is the zones' own races, dealt different difficulties and one opponent count.
    std::set<int> difficulties, counts;
    for (auto& r : RacesController::Instance->races) {
        difficulties.insert(r->difficulty);
        counts.insert(r->enemiesCount);
    }
    // Sets drop duplicates: eight entries mean eight distinct difficulties, and a single entry
    // means that the races share one opponent count.
    EXPECT_EQ(difficulties.size(), 8u);
    EXPECT_EQ(counts.size(), 1u);
}

TEST_F(CityZonesTest, ThePlayersCarIntoARaceZoneOpensTheRaceOffer) {
    GameObject& z = zone("RaceZone3");
    const Race* race = z.getComponent<Race>();
    driveOnto(player, z);
    EXPECT_TRUE(open(hub->raceCont));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.1f);
    EXPECT_EQ(saved::Difficulty.get(), race->difficulty);
    // The promised prize is worked out from the race itself. A race of difficulty 2 with 3
    // opponents would store 200 + 75 + 100 = 375.
    EXPECT_EQ(saved::FutureMoney.get(), race->difficulty * 100 + race->enemiesCount * 25 + 100);
    hub->raceCont->gameObject().transform().find("Start")->gameObject().getComponent<Button>()->click();
    h.frames(2);
    EXPECT_EQ(h->activeSceneName(), "Racing_3");
}

TEST_F(CityZonesTest, TheShopZoneLeadsToTheShopButAnotherCarDrivenThroughLoadsNothing) {
    GameObject& shop = zone("ShopZone");
    // The second car is created 50 m below the origin, away from the streets, until driveOnto
    // places it in front of the shop.
    GameObject* other = h->instantiate(scenes::carPrefabs()[1], Vec3(0, -50, 0), Quat(1, 0, 0, 0));
    auto* otherCar = other->getComponent<vehicle::CarController>();
    h.frames(2);
    driveOnto(otherCar, shop);
    h.frames(30);
    // The log line proves that the zone noticed the car and turned it down. Without it, a closed
    // container could just as well mean that the car never touched the trigger.
    EXPECT_TRUE(h.logged("Not car"));
    EXPECT_FALSE(open(hub->shopCont));
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
    // The refused car must leave no delay behind on the trigger, because the player's car uses the
    // same zone next. The other car is then destroyed so that it does not stand in the way.
    EXPECT_FALSE(shop.getComponent<TriggerType>()->isDelayed);
    Object::destroy(other);
    h.frames(2);

    driveOnto(player, shop);
    ASSERT_TRUE(open(hub->shopCont));
    hub->shopCont->gameObject().transform().find("Action")->gameObject().getComponent<Button>()->click();
    h.frames(2);
    EXPECT_EQ(h->activeSceneName(), "___ShopTuning");
    EXPECT_EQ(saved::ShopTuning.get(), 0);
}

TEST_F(CityZonesTest, ADeliveryJobDrivenThroughItsPointsPays) {
    DeliveryManager* job = DeliveryManager::Instance.get();
    ASSERT_TRUE(job);
    saved::Money.set(100);
    GameObject* start = GameObject::find("DeliveryStart");
    ASSERT_TRUE(start);
    start->getComponent<Button>()->click();
    ASSERT_EQ(job->deliverySequence.size(), 2u);
    EXPECT_FALSE(start->activeSelf());
    MiniMap* mini = nullptr;
    for (MiniMap* m : h->findObjectsOfType<MiniMap>())
        if (!m->isBigMap) mini = m;
    ASSERT_TRUE(mini);
    h.frames(4);
    ASSERT_TRUE(mini->deliveryIconObject && mini->deliveryIconObject->activeSelf())
        << "the mini-map shows the target";
    // Both passes expect the same values: the first delivery moves the index from 0 to 1, and the
    // second ends the job without moving it past the last point. The point is therefore fetched
    // anew at the start of each pass.
    for (int step = 0; step < 2; ++step) {
        DeliveryPoint* p = job->deliverySequence[static_cast<size_t>(job->currentDeliveryID)].get();
        ASSERT_TRUE(p && p->gameObject().activeSelf());
        driveOnto(player, p->gameObject());
        h.seconds(3.5);
        EXPECT_EQ(job->currentDeliveryID, 1);
        EXPECT_EQ(job->stepT->text, "1/2");
    }
    EXPECT_TRUE(job->deliveryFinished);
    EXPECT_TRUE(job->deliveryDoneContainer->isVisible());
    EXPECT_EQ(saved::Money.get(), 100 + job->reward);
    h.frames(4);
    EXPECT_FALSE(mini->deliveryIconObject->activeSelf()) << "no target once the job is done";
}

TEST_F(CityZonesTest, TheProgressScreenResourceIsThereAndComesBackAfterClosing) {
    // No screen is set up beforehand; the report itself has to bring one up. The same must work
    // again after CloseScreen, when the instance is gone.
    POIScreen::ReportProgress(0.4f, {0, 1, 0, 1});
    ASSERT_TRUE(POIScreen::Instance);
    EXPECT_FLOAT_EQ(POIScreen::Instance->_fillBar->fillAmount, 0.4f);
    POIScreen::CloseScreen();
    h.frames(1);
    EXPECT_FALSE(POIScreen::Instance);
    EXPECT_TRUE(h->findObjectsOfType<POIScreen>(true).empty()) << "the whole screen is gone";
    POIScreen::ReportProgress(0.7f);
    ASSERT_TRUE(POIScreen::Instance);
    EXPECT_FLOAT_EQ(POIScreen::Instance->_fillBar->fillAmount, 0.7f);
}

TEST(CityMapImageTest, RoadsAndBlocksFromTheLayout) {
    city::CityParams params;
    params.seed = 7;
    const city::CityLayout layout = city::generateCity(params);
    const CityMapImage img = renderCityMap(layout, 2.f);
    ASSERT_TRUE(img.texture && !img.texture->empty());
    // Turns a world position into a pixel. Columns grow with x from the area's minimum, while rows
    // count down from its maximum: at 2 m per pixel, a point 10 m south of the northern edge falls
    // in row 5.
    const auto pixelAt = [&](Vec2 xz) {
        const int x = static_cast<int>((xz.x - img.areaMin.x) / img.metresPerPixel);
        const int y = static_cast<int>((img.areaMax.y - xz.y) / img.metresPerPixel);  // north at the top
        return img.texture->pixel(x, y);
    };
    const Color road = pixelAt(layout.streets.front().road().center());
    const auto& block = *std::find_if(layout.blocks.begin(), layout.blocks.end(),
                                      [](const city::Block& b) { return !b.park; });
    const Color lot = pixelAt(block.lot.center());
    EXPECT_LT(road.r, 0.2f);
    EXPECT_GT(lot.r, 0.3f);
    // The covered width must equal the pixel count times the scale, or pixelAt would read the
    // wrong columns.
    EXPECT_NEAR(img.areaMax.x - img.areaMin.x, img.texture->width() * img.metresPerPixel, 1e-3f);
}

TEST(CityMapImageTest, ATrackMapShowsItsRoadAlongTheCentreLine) {
    // The ring is an ellipse reaching 200 m along x and 120 m along z. Its 64 points stop one step
    // short of a full turn, so the first point is not repeated at the end.
    std::vector<Vec3> ring;
    for (int i = 0; i < 64; ++i) {
        const float a = static_cast<float>(i) / 64.f * 6.2831853f;
        ring.push_back({200.f * std::cos(a), 0, 120.f * std::sin(a)});
    }
    const CityMapImage img = renderTrackMap(ring, 7.f, 2.f);
    const auto pixelAt = [&](Vec2 xz) {
        const int x = static_cast<int>((xz.x - img.areaMin.x) / img.metresPerPixel);
        const int y = static_cast<int>((img.areaMax.y - xz.y) / img.metresPerPixel);
        return img.texture->pixel(x, y);
    };
    EXPECT_LT(pixelAt({200, 0}).g, 0.2f) << "on the road";
    EXPECT_LT(pixelAt({0, 120}).g, 0.2f) << "on the road, north";
    EXPECT_GT(pixelAt({0, 0}).g, 0.3f) << "grass inside the ring";
    EXPECT_GT(pixelAt({0, 100}).g, 0.3f) << "grass 20 m off the road";
}

}  // namespace
