/*
 * Tests the delivery job without driving: the trigger boxes are told directly that the player
 * entered or left, and the car supplies only its heading. A job begins with InitializeDelivery,
 * picks its sequence of points, and then each point needs both boxes touched at a fitting angle
 * for three seconds of game time. The tests follow the marker material, the progress bar, the step
 * counter and the saved money through deliveries, early leaves and jobs with too few points. The
 * manager has to be built and given a frame before a job is started.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/missions/CarEnterTrigger.h"
#include "game/missions/DeliveryManager.h"
#include "game/missions/DeliveryPoint.h"
#include "game/missions/PlayerCarDeliverySetup.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

// A job over `points` delivery points of two boxes each, all with their axis along +Z, fed box events
// directly; the player's car only gives the heading.
class DeliveryTest : public ::testing::Test {
protected:
    // `points` is how many delivery points exist and `sequence` how many the job asks for; tests
    // make the second larger to see it cut down.
    void build(int points, int sequence = 2) {
        World::BuildScope scope(h.world());
        auto* gc = GameObject::create("GameController")->addComponent<vehicle::GameController>();
        car = GameObject::create("Car")->addComponent<vehicle::CarController>();
        gc->selectPlayerCar(car);
        auto* go = GameObject::create("Delivery");
        manager = go->addComponent<DeliveryManager>();
        manager->AwatingMat = std::make_shared<Material>("awaiting");
        manager->ProcessingMat = std::make_shared<Material>("processing");
        manager->GoodMat = std::make_shared<Material>("good");
        manager->OutMat = std::make_shared<Material>("out");
        manager->badColor = {1, 0, 0, 1};
        manager->goodColor = {0, 1, 0, 1};
        manager->sequenceLength = sequence;
        manager->reward = 300;
        auto container = [&](const char* name) {
            auto* c = GameObject::create(name, &go->transform());
            c->addComponent<UiRect>();
            auto* u = c->addComponent<UiContainer>();
            // The panels start hidden, so a visible one was shown by the manager.
            u->startVisible = false;
            return u;
        };
        manager->deliveryHUDContainer = container("HUD");
        manager->deliveryDoneContainer = container("Done");
        manager->deliveryProgressContainer = container("Progress");
        manager->fillImage = GameObject::create("Bar", &go->transform())->addComponent<Image>();
        manager->stepT = GameObject::create("Step", &go->transform())->addComponent<Text>();
        for (int i = 0; i < points; ++i) {
            auto* p = GameObject::create("Point" + std::to_string(i));
            auto* dp = p->addComponent<DeliveryPoint>();
            for (int b = 0; b < 2; ++b)
                dp->carEnters.emplace_back(
                    GameObject::create("Box", &p->transform())->addComponent<CarEnterTrigger>());
            dp->MR = p->addComponent<MeshRenderer>();
        }
    }
    // Valid only once a job has been started with at least one point, because the sequence is
    // empty before that.
    DeliveryPoint* current() const {
        return manager->deliverySequence[static_cast<size_t>(manager->currentDeliveryID)].get();
    }
    // Enters the first `boxes` boxes of the point. With 1 the car touches the point without being
    // fully inside.
    static void park(DeliveryPoint* p, int boxes = 2) {
        for (int i = 0; i < boxes; ++i) p->carEnters[static_cast<size_t>(i)]->PlayerEnter();
    }
    // Leaves the first box only. The second still counts the car as inside, so a single
    // PlayerEnter on the first box is enough to park again.
    static void leave(DeliveryPoint* p) { p->carEnters[0]->PlayerExit(); }
    void heading(float degrees) { car->transform().setRotation(glm::angleAxis(glm::radians(degrees), kUp)); }
    Material* marker(DeliveryPoint* p) const { return p->MR->sharedMaterials[0].get(); }

    testing_support::Harness h;
    DeliveryManager* manager = nullptr;
    vehicle::CarController* car = nullptr;
};

TEST_F(DeliveryTest, ATwoPointJobCountsUpShowsTheDonePanelAndPays) {
    build(4);
    h.frames(1);
    saved::Money.set(1000);
    manager->InitializeDelivery();
    EXPECT_TRUE(car->gameObject().getComponent<PlayerCarDeliverySetup>()) << "the car is equipped";
    ASSERT_EQ(manager->deliverySequence.size(), 2u);
    EXPECT_NE(manager->deliverySequence[0], manager->deliverySequence[1]) << "no point twice";
    EXPECT_EQ(manager->stepT->text, "0/2");
    EXPECT_TRUE(manager->deliveryHUDContainer->isVisible());
    int shown = 0;
    for (auto& p : manager->deliveryPoints) shown += p->gameObject().activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1) << "only the current point is shown";
    DeliveryPoint* first = current();
    EXPECT_EQ(marker(first), manager->AwatingMat.get());

    park(first);
    EXPECT_EQ(marker(first), manager->ProcessingMat.get());
    // Halfway through the three seconds the bar is half full, and its red has gone from 1 to 0.5.
    // The next 1.6 s bring the total to 3.1 s, just past the delivery.
    h.seconds(1.5);
    EXPECT_NEAR(manager->fillImage->fillAmount, 0.5f, 0.02f);
    EXPECT_NEAR(manager->fillImage->color.r, 0.5f, 0.02f) << "the bar's colour moves from bad to good";
    h.seconds(1.6);
    EXPECT_EQ(marker(first), manager->GoodMat.get());
    EXPECT_EQ(manager->stepT->text, "1/2");
    EXPECT_TRUE(first->gameObject().activeSelf()) << "the delivered point goes a second later";
    h.seconds(1.1);
    EXPECT_FALSE(first->gameObject().activeSelf());

    DeliveryPoint* second = current();
    ASSERT_NE(second, first);
    EXPECT_TRUE(second->gameObject().activeSelf());
    park(second);
    h.seconds(3.1);
    EXPECT_TRUE(manager->deliveryFinished);
    EXPECT_EQ(manager->stepT->text, "1/2") << "the counter is not advanced past the last point";
    EXPECT_FALSE(manager->deliveryHUDContainer->isVisible());
    EXPECT_TRUE(manager->deliveryDoneContainer->isVisible());
    EXPECT_EQ(saved::Money.get(), 1300);
    // Calls after the end change nothing.
    leave(second);
    park(second);
    h.seconds(3.5);
    EXPECT_EQ(saved::Money.get(), 1300);
}

TEST_F(DeliveryTest, ThePayStopsAtTheLargestBalance) {
    build(1, 1);
    h.frames(1);
    // The reward is 300 but only 100 fits below the largest integer, so the balance has to stop
    // there instead of wrapping around to a negative number.
    saved::Money.set(INT32_MAX - 100);
    manager->InitializeDelivery();
    park(current());
    h.seconds(3.2);
    ASSERT_TRUE(manager->deliveryFinished);
    EXPECT_EQ(saved::Money.get(), INT32_MAX);
}

struct ParkCase {
    float heading;
    int boxes;
    bool parked;
};

class ParkingTest : public DeliveryTest, public ::testing::WithParamInterface<ParkCase> {};

TEST_P(ParkingTest, AngleAndBoxesDecideWhetherTheCarIsParked) {
    const ParkCase c = GetParam();
    build(1, 1);
    h.frames(1);
    manager->InitializeDelivery();
    heading(c.heading);
    DeliveryPoint* p = current();
    park(p, c.boxes);
    EXPECT_EQ(marker(p), c.parked ? manager->ProcessingMat.get() : manager->OutMat.get());
    // Ten seconds is more than three times the needed stay, so a car that is not parked has had
    // ample time to deliver by mistake.
    h.seconds(10.0);
    EXPECT_EQ(manager->deliveryFinished, c.parked) << "touching only some boxes never delivers";
}

// The angle is measured against the point's axis in either direction. 19.9 degrees is accepted and
// 20 is not; 180 is a car parked backwards, and 165 is 15 degrees off that. A straight car in one
// box and a car standing across the point are both refused.
INSTANTIATE_TEST_SUITE_P(Headings, ParkingTest,
                         ::testing::Values(ParkCase{19.9f, 2, true}, ParkCase{20.f, 2, false},
                                           ParkCase{180.f, 2, true}, ParkCase{165.f, 2, true},
                                           ParkCase{0.f, 1, false}, ParkCase{90.f, 2, false}));

TEST_F(DeliveryTest, LeavingKeepsTheBarAQuarterOrMoreInBadColourAndComingBackRestarts) {
    build(1, 1);
    h.frames(1);
    manager->InitializeDelivery();
    DeliveryPoint* p = current();
    park(p);
    h.seconds(1.0);
    leave(p);
    h.frames(1);
    // One of the three seconds was served, so the bar stops at a third, which is above the quarter
    // used as its lowest value.
    EXPECT_NEAR(manager->fillImage->fillAmount, 1.f / 3.f, 0.02f);
    EXPECT_EQ(manager->fillImage->color, manager->badColor);
    EXPECT_EQ(marker(p), manager->OutMat.get());
    h.seconds(1.05);
    EXPECT_FALSE(manager->deliveryProgressContainer->isVisible()) << "the bar goes a second after leaving";

    p->carEnters[0]->PlayerEnter();  // the second box never lost the car
    // 0.3 s fills only a tenth of the bar, so leaving now raises it to a quarter.
    h.seconds(0.3);
    p->carEnters[0]->PlayerExit();
    h.frames(1);
    EXPECT_FLOAT_EQ(manager->fillImage->fillAmount, 0.25f) << "an early leave shows a quarter";
    h.seconds(0.5);
    p->carEnters[0]->PlayerEnter();
    EXPECT_TRUE(manager->deliveryProgressContainer->isVisible());
    h.frames(2);
    EXPECT_LT(manager->fillImage->fillAmount, 0.1f) << "back within the second: the bar starts from 0";
    // The car came back half a second after leaving, so the routine that hides the bar would have
    // finished within this second had it not been stopped.
    h.seconds(1.0);
    EXPECT_TRUE(manager->deliveryProgressContainer->isVisible()) << "the leaving routine was stopped";
}

TEST_F(DeliveryTest, HalfSpeedDoublesTheDwell) {
    build(1, 1);
    h.frames(1);
    manager->InitializeDelivery();
    // The stay is counted in game time: at half speed, 5.8 s give 2.9 s, which is too short, and
    // 6.2 s give 3.1 s, which is enough.
    Time::setTimeScale(0.5f);
    park(current());
    h.seconds(5.8);
    EXPECT_FALSE(manager->deliveryFinished);
    h.seconds(0.4);
    EXPECT_TRUE(manager->deliveryFinished);
}

TEST_F(DeliveryTest, FewerPointsThanTheSequenceAndNoPointsAtAll) {
    // Three deliveries are asked for but one point exists. As no point is used twice, the sequence
    // shrinks to one and the counter shows "0/1".
    build(1, 3);
    h.frames(1);
    manager->InitializeDelivery();
    EXPECT_EQ(manager->deliverySequence.size(), 1u);
    EXPECT_EQ(manager->stepT->text, "0/1");
}

TEST_F(DeliveryTest, AJobWithoutPointsIsLoggedAndShowsNoHud) {
    build(0);
    h.frames(1);
    manager->InitializeDelivery();
    EXPECT_TRUE(h.loggedError("no delivery points"));
    EXPECT_FALSE(manager->deliveryHUDContainer->isVisible());
    EXPECT_FALSE(manager->isRunning());
}

TEST_F(DeliveryTest, TheFirstManagerStaysTheScenes) {
    build(1);
    h.frames(1);
    DeliveryManager* first = manager;
    // The second manager starts while the first is alive and must not take over the shared
    // instance.
    GameObject::create("Second")->addComponent<DeliveryManager>();
    h.frames(1);
    EXPECT_EQ(DeliveryManager::Instance.get(), first);
}

}  // namespace
