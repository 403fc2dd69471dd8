/*
 * Exercises the race setup done by MapObjects and the two kinds of MiniMap, the one centred on the
 * car and the big one, by building small worlds in a test harness, running frames and reading back
 * component state. The fixture tests share one scene layout, whose points are chosen so that the
 * icon offsets can be worked out by hand. Objects are created while a World::BuildScope is open,
 * and the scope closes before the first frame runs. Where the update rhythm is not under test,
 * UpdateMap is called directly. The last test loads complete scenes instead and compares the
 * widget rectangles collected for a 1280 x 720 window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPoint.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/Race.h"
#include "game/events/RacingManager.h"
#include "game/flow/MapObjects.h"
#include "game/flow/MiniMap.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/MPPlayer.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// Centre of an icon, as the midpoint of its two offsets, so expected values do not depend on icon
// size: a 10 x 10 icon with offsets (15, -105) and (25, -95) gives (20, -100). The object must
// carry a UiRect, since the pointer is used unchecked.
Vec2 at(const Ref<GameObject>& icon) {
    auto* r = icon->getComponent<UiRect>();
    return (r->offsetMin + r->offsetMax) * 0.5f;
}

// Makes a bare object at a world position. Every call in these tests happens while a
// World::BuildScope is open.
GameObject* pointAt(Vec3 p, const std::string& name) {
    auto* go = GameObject::create(name);
    go->transform().setPosition(p);
    return go;
}

// Sets do the checking here. Eight races must yield exactly the values 0 to 7, so a repeated
// difficulty would leave the set one short, and a shared opponent count must collapse to a single
// element.
TEST(MapObjectsTest, EachRaceGetsADifferentDifficultyAndAllShareOneOpponentCount) {
    // Several seeds, so that the result has to hold for different draws and not just for one lucky
    // order.
    for (uint64_t seed : {1u, 2u, 3u}) {
        testing_support::Harness h({.seed = seed});
        MapObjects* m = nullptr;
        {
            World::BuildScope scope(h.world());
            m = GameObject::create("Map")->addComponent<MapObjects>();
            // The small first half and large second half make the source of the chosen count
            // visible: any value of 50 or more can only come from index 4 or above.
            m->enemiesCount = {1, 2, 3, 4, 50, 60, 70, 80};
            for (int i = 0; i < 8; ++i) {
                auto* r = GameObject::create("Race" + std::to_string(i));
                // 99 lies outside 0 to 7, so a race that was never assigned a difficulty fails the
                // set comparison.
                r->addComponent<Race>()->difficulty = 99;
                m->raceObjects.emplace_back(r);
            }
        }
        h.frames(1);
        std::set<int> difficulties, counts;
        for (auto& r : m->raceObjects) {
            difficulties.insert(r->getComponent<Race>()->difficulty);
            counts.insert(r->getComponent<Race>()->enemiesCount);
        }
        EXPECT_EQ(difficulties, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        // An assertion that stops the test, because the next line dereferences the first element
        // and needs the set to be non-empty.
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_GE(*counts.begin(), 50) << "taken from entries 4 to 7";
    }
}

// Both kinds of bad input at once: nine races where eight are handled, and two counts where eight
// are needed. The preset values 42 and 7 act as markers that must survive the frame, next to the
// logged errors.
TEST(MapObjectsTest, ANinthRaceAndAShortCountListAreLoggedAndLeftAlone) {
    testing_support::Harness h;
    MapObjects* m = nullptr;
    {
        World::BuildScope scope(h.world());
        m = GameObject::create("Map")->addComponent<MapObjects>();
        m->enemiesCount = {5, 6};
        for (int i = 0; i < 9; ++i) {
            auto* race = GameObject::create("Race")->addComponent<Race>();
            race->difficulty = 42;
            race->enemiesCount = 7;
            m->raceObjects.emplace_back(&race->gameObject());
        }
        m->changeDifficulty = true;
    }
    h.frames(1);
    EXPECT_TRUE(h.loggedError("more than 8 races"));
    EXPECT_EQ(m->raceObjects[8]->getComponent<Race>()->difficulty, 42);
    EXPECT_TRUE(h.loggedError("enemiesCount needs 8 entries"));
    EXPECT_EQ(m->raceObjects[0]->getComponent<Race>()->enemiesCount, 7);
}

// A scene with a player car at (10, 0, 20), points of interest and both maps (icons 10 x 10).
class MiniMapTest : public ::testing::Test {
protected:
    void build() {
        World::BuildScope scope(h.world());
        car = pointAt({10, 0, 20}, "Car");
        objects = GameObject::create("Map")->addComponent<MapObjects>();
        // The race points below are plain objects without a Race component, so handing out
        // difficulties and opponent counts is switched off.
        objects->changeDifficulty = objects->changeEnemiesCount = false;
        objects->shopObjects = {pointAt({310, 0, 20}, "Shop")};
        GameObject* hidden = pointAt({0, 0, 0}, "Hidden race");
        hidden->setActive(false);
        // The inactive race comes first on purpose: skipping it shifts the icon list, so icon 0
        // belongs to "Race" and icon 1 to "Race2".
        objects->raceObjects = {hidden, pointAt({10, 0, 50}, "Race"), pointAt({-40, 0, -30}, "Race2")};
        mini = makeMap(false);
        big = makeMap(true);
        mini->player = big->player = car;  // what the spawner's car would give them at start
        big->bigMapMultiplier = 2.f;
    }
    // Builds one canvas with its MiniMap and everything the map refers to. Pointer and checkpoint
    // markers are children of the icon spawner, which matters to the test that counts the
    // spawner's children. Must be called with a build scope open, as build() does.
    MiniMap* makeMap(bool isBig) {
        auto* canvas = GameObject::create(isBig ? "Big" : "Mini");
        canvas->addComponent<Canvas>();
        auto* m = canvas->addComponent<MiniMap>();
        m->isBigMap = isBig;
        auto* spawnerGo = GameObject::create("Icons", &canvas->transform());
        spawnerGo->addComponent<UiRect>()->place({0.5f, 0.5f}, {0, 0});
        m->iconSpawner = spawnerGo;
        const auto icon = Prefab{"Icon", [](GameObject& g) {
                                     g.addComponent<UiRect>()->place({0, 0}, {10, 10});
                                     g.addComponent<Image>();
                                 }};
        m->shopIcon = m->raceIcon = m->mp_playerIcon = icon;
        m->pointer = GameObject::create("Pointer", &spawnerGo->transform());
        m->pointer->addComponent<UiRect>()->place({0, 0}, {12, 12});
        m->pointer->addComponent<Image>();
        for (int i = 0; i < 2; ++i) {
            auto* cp = GameObject::create("Cp", &spawnerGo->transform());
            cp->addComponent<UiRect>()->place({0, 0}, {10, 10});
            cp->addComponent<Image>();
            m->cpImg[static_cast<size_t>(i)] = cp;
        }
        return m;
    }
    // Owns the world that the raw pointers below point into, so they are usable only while the
    // harness lives.
    testing_support::Harness h;
    MapObjects* objects = nullptr;
    MiniMap* mini = nullptr;
    MiniMap* big = nullptr;
    GameObject* car = nullptr;
};

TEST_F(MiniMapTest, InactivePointsGetNoIconAndTheOthersSitOnTheirOwnPoints) {
    build();
    h.frames(1);
    ASSERT_EQ(big->raceIconsList.size(), 2u) << "the hidden race has no icon";
    EXPECT_EQ(big->raceIconsList[0].second->name(), "Race");
    // The race at (10, 0, 50) becomes (10 * 2, -50 * 2). The sign flips because z grows northwards
    // while interface y grows downwards.
    EXPECT_EQ(at(big->raceIconsList[0].first), Vec2(20, -100)) << "(x, -z) * 2";
    EXPECT_EQ(at(big->raceIconsList[1].first), Vec2(-80, 60));
    EXPECT_EQ(at(big->pointer), Vec2(20, -40));
    // On the mini-map: 30 m north of the car is 30 up; the shop 300 m east sits on the edge, 105 out.
    ASSERT_EQ(mini->raceIconsList.size(), 2u);
    EXPECT_EQ(at(mini->raceIconsList[0].first), Vec2(0, -30));
    EXPECT_EQ(at(mini->shopIconsList[0].first), Vec2(105, 0));
    // Race2 at (-40, -30) is 50 west and 50 south of the car at (10, 20), giving -50 across and
    // +50 down, short of the edge and therefore not pulled in.
    EXPECT_EQ(at(mini->raceIconsList[1].first), Vec2(-50, 50));
}

TEST_F(MiniMapTest, MapsUpdateOnEveryThirdAndTwentyFifthFrameAndFollowTheCar) {
    build();
    h.frames(1);
    car->transform().setPosition({10, 0, 40});
    // Turning the car must rotate only the pointer. The race expected at (0, -10) below, straight
    // up, shows that the mini-map itself stays north-up.
    car->transform().setRotation(glm::angleAxis(glm::radians(90.f), kUp));  // facing east
    h.frames(1);
    EXPECT_EQ(at(mini->raceIconsList[0].first), Vec2(0, -30)) << "not yet";
    // Any three consecutive frames include one on which the mini-map updates. The car is now at z
    // = 40, so the race at z = 50 is 10 north of it.
    h.frames(3);
    EXPECT_EQ(at(mini->raceIconsList[0].first), Vec2(0, -10));
    EXPECT_NEAR(mini->pointer->getComponent<UiRect>()->rotationDegrees, 90.f, 1e-3f)
        << "east is a quarter turn right";
    // Five frames have run, too few for the big map's next update, so its pointer still shows the
    // old z of 20. After 25 more it must show 40 * -2 = -80.
    EXPECT_EQ(at(big->pointer), Vec2(20, -40));
    h.frames(25);
    EXPECT_EQ(at(big->pointer), Vec2(20, -80));
}

TEST_F(MiniMapTest, TheBigMapFollowsTheRoomsPlayerCountWithColouredIcons) {
    build();
    CoolMultiplayerManager* session = nullptr;
    {
        World::BuildScope scope(h.world());
        session = GameObject::create("Session")->addComponent<CoolMultiplayerManager>();
        for (int i = 0; i < 5; ++i) {
            auto* p = pointAt({static_cast<float>(i) * 10.f, 0, 5}, "P" + std::to_string(i))
                          ->addComponent<MPPlayer>();
            session->roomPlayers.emplace_back(p);
        }
    }
    h.frames(1);
    big->UpdateMap();
    ASSERT_EQ(big->mp_playerIconsList.size(), 5u);
    for (auto& icon : big->mp_playerIconsList) {
        const Color c = icon->getComponent<Image>()->color;
        EXPECT_GE(std::min({c.r, c.g, c.b}), 0.1f);
        EXPECT_EQ(c.a, 1.f);
    }
    // Player 3 stands at x = 30, z = 5, hence (30 * 2, -5 * 2).
    EXPECT_EQ(at(big->mp_playerIconsList[3]), Vec2(60, -10));
    // Remembers the object itself, so the test can tell an icon that was kept from one destroyed
    // and made again at the same index.
    GameObject* kept = big->mp_playerIconsList[2].get();
    session->roomPlayers.resize(3);
    big->UpdateMap();
    h.frames(1);
    EXPECT_EQ(big->mp_playerIconsList.size(), 3u);
    EXPECT_EQ(big->mp_playerIconsList[2].get(), kept) << "icons go from the end";
    // Counts real children as well as the list: the two surplus icons, if dropped from the list
    // but left in the scene, would make this 11 instead of 9.
    EXPECT_EQ(big->iconSpawner->transform().children().size(), 3u + 2u + 1u + 1u + 2u)
        << "3 players, 2 races, a shop, the pointer and the 2 checkpoint markers";
}

TEST_F(MiniMapTest, CheckpointMarkersShowTheNextTwoThenOneThenNone) {
    build();
    RacingManager* race = nullptr;
    Player* racer = nullptr;
    {
        World::BuildScope scope(h.world());
        auto* system = GameObject::create("Checkpoints")->addComponent<CheckPointSystem>();
        for (int i = 0; i < 3; ++i)
            system->checkPoint.emplace_back(
                pointAt({0, 0, 100.f * static_cast<float>(i + 1)}, "Cp")->addComponent<CheckPoint>());
        race = GameObject::create("Race")->addComponent<RacingManager>();
        racer = GameObject::create("Racer")->addComponent<Player>();
    }
    h.frames(1);
    race->player = racer;
    const auto shown = [&](int i) {
        return big->cpImg[static_cast<size_t>(i)]->getComponent<Image>()->enabled();
    };
    // The index names the next checkpoint to reach. The three stand at z = 100, 200 and 300, so
    // index 0 puts the markers at -200 and -400, index 2 leaves only the one at -600, and index 3,
    // equal to the number of checkpoints, leaves none.
    racer->curCheckPoint = 0;
    big->UpdateMap();
    EXPECT_TRUE(shown(0) && shown(1));
    EXPECT_EQ(at(big->cpImg[0]), Vec2(0, -200));
    EXPECT_EQ(at(big->cpImg[1]), Vec2(0, -400));
    racer->curCheckPoint = 2;
    big->UpdateMap();
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(1)) << "at the last checkpoint only one marker";
    EXPECT_EQ(at(big->cpImg[0]), Vec2(0, -600));
    racer->curCheckPoint = 3;
    big->UpdateMap();
    EXPECT_FALSE(shown(0)) << "after the finish none";
}

TEST_F(MiniMapTest, TheBigMapsArrowBlinksInRealTimeEvenWhilePaused) {
    build();
    h.frames(1);
    Image* arrow = big->pointer->getComponent<Image>();
    // With the time scale at zero, a blink driven by scaled game time would never change state,
    // and one of the two flags below would stay false.
    Time::setTimeScale(0.f);
    bool sawOff = false, sawOn = false;
    for (int i = 0; i < 180; ++i) {
        h.frames(1);
        (arrow->enabled() ? sawOn : sawOff) = true;
    }
    EXPECT_TRUE(sawOn && sawOff);
}

}  // namespace

namespace {

// The race's and the city's mini-maps drawn in the window: wherever the car is -- on the picture's
// corners, past its edge -- the map picture covers the whole view (dark bands showed where a track's
// picture ended), and the arrow stays inside the view, on the car's place relative to the picture.
TEST(MiniMapViewTest, ThePictureCoversTheViewAtItsEdges) {
    for (const char* scene : {"Racing_0", "FreeMap"}) {
        SCOPED_TRACE(scene);
        testing_support::Harness h(WorldConfig{.seed = 3});
        scenes::registerScenes(h->sceneList());
        h->prefs().setInt("FirstCome", 1);
        h->prefs().setInt("Guide", 9);
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(5);
        MiniMap* mini = nullptr;
        for (MiniMap* m : h.world().findObjectsOfType<MiniMap>(true))
            if (!m->isBigMap) mini = m;
        ASSERT_TRUE(mini && mini->mapImage && mini->player && mini->pointer);
        // World bounds of the area the picture covers. These are ground-plane vectors: their y
        // component is world z, as the setPosition call below shows.
        const Vec2 lo = mini->mapAreaMin, hi = mini->mapAreaMin + mini->mapAreaSize;
        const Vec2 mid = (lo + hi) * 0.5f;
        GameObject* car = mini->player.get();
        const Vec3 start = car->transform().position();
        // The centre, the four corners, a point 300 beyond the low corner on both axes, one 80
        // beyond the high z edge, and two points 40 inside opposite corners.
        const Vec2 places[] = {
            mid,           lo,           hi, {lo.x, hi.y}, {hi.x, lo.y}, lo - Vec2(300), {mid.x, hi.y + 80},
            lo + Vec2(40), hi - Vec2(40)};
        for (const Vec2 p : places) {
            SCOPED_TRACE(std::to_string(p.x) + ", " + std::to_string(p.y));
            car->transform().setPosition({p.x, start.y, p.y});
            mini->UpdateMap();
            ui::Frame frame;
            UiBridge().collect(h.world(), 1280, 720, frame);
            const ui::Widget *view = nullptr, *picture = nullptr, *arrow = nullptr;
            // Widgets are matched by the instance id of their Image. The pointers refer to
            // elements of frame.widgets, so the frame must outlive them and must not be changed
            // while they are in use.
            for (const ui::Widget& w : frame.widgets) {
                if (w.id == mini->getComponent<Image>()->instanceId()) view = &w;
                if (w.id == mini->mapImage->getComponent<Image>()->instanceId()) picture = &w;
                if (w.id == mini->pointer->getComponent<Image>()->instanceId()) arrow = &w;
            }
            ASSERT_TRUE(view && picture && arrow);
            // The picture has to reach at least as far as the view on all four sides, with 0.01
            // allowed for rounding.
            EXPECT_LE(picture->rect.x, view->rect.x + 0.01f);
            EXPECT_LE(picture->rect.y, view->rect.y + 0.01f);
            EXPECT_GE(picture->rect.x + picture->rect.w, view->rect.x + view->rect.w - 0.01f);
            EXPECT_GE(picture->rect.y + picture->rect.h, view->rect.y + view->rect.h - 0.01f);
            const float ax = arrow->rect.x + arrow->rect.w * 0.5f, ay = arrow->rect.y + arrow->rect.h * 0.5f;
            EXPECT_TRUE(view->rect.contains(ax, ay)) << "the arrow stays on the map";
            // Well inside the picture (icons pin 10 px inside the view's edge), the arrow shows the car
            // where the picture has it, off the centre near the picture's edge.
            const bool onPicture = p.x > lo.x + 20 && p.x < hi.x - 20 && p.y > lo.y + 20 && p.y < hi.y - 20;
            if (onPicture) {
                // Pixels per world unit, taken from the width and used for both axes. For the
                // point 40 inside the low corner, the arrow must be 40 * scale right of the
                // picture's left edge. Vertically the distance is measured down from hi.y, because
                // high z is at the top.
                const float scale = picture->rect.w / mini->mapAreaSize.x;
                EXPECT_NEAR(ax, picture->rect.x + (p.x - lo.x) * scale, 1.f);
                EXPECT_NEAR(ay, picture->rect.y + (hi.y - p.y) * scale, 1.f);
            }
        }
    }
}

}  // namespace
