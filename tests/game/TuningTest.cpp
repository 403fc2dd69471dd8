/*
 * Checks how a car's tuning choices are shown, stepped, painted, stored and loaded again, from one
 * car built in code up to the game's own scenes. The tests write preferences, instantiate cars in
 * an empty scene or behind a tuning screen, run frames, act through buttons or components, and
 * then read back the preferences, the log and the parts that are active. A stored choice has the
 * key "Category / car name", so the name given to testCar must match the one in the key. Stored
 * values go in before the car is created, because the first frames after that load them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CarSpawner.h"
#include "game/shop/PlayerSkinChanger.h"
#include "game/shop/TuningCar.h"
#include "game/shop/TuningItem.h"
#include "game/shop/TuningManager.h"
#include "scenes/CarCatalog.h"
#include "scenes/CarTuning.h"
#include "scenes/Scenes.h"
#include "scenes/TuningScreen.h"
#include "tests/support/Harness.h"
#include "vehicle/CarPart.h"

using namespace engine;
using vehicle::CarPart;
using vehicle::PartCategory;

namespace {

// Clicks through the Button component, so pointer position and layout play no part. The asserts
// leave press alone on failure: the test is marked failed, but its body goes on with the statement
// after the call.
void press(const char* name) {
    GameObject* go = GameObject::find(name);
    ASSERT_TRUE(go) << "no active object " << name;
    auto* button = go->getComponent<Button>();
    ASSERT_TRUE(button) << name << " is not a button";
    button->click();
}

// A car built like the real models: four wheel spots holding one wheel per group (group order), then
// the part lists; the standard wheels and the first part of each list are the shown ones.
struct CarShape {
    // Wheels per spot. With four spots the default makes 16 wheels, indexed 0 to 15.
    int wheelGroups = 4;
    // A count of 0 still makes the holder object but puts no part under it, which is how a test
    // gets a car without that category.
    int spoilers = 3, frontBumpers = 2, backBumpers = 2, roofs = 2;
};

// Returns a prefab whose lambda builds the hierarchy at instantiation, after testCar has returned;
// name and shape are therefore captured by value. The same name goes to the prefab and to the
// tuning, which ties the car to its preference keys.
Prefab testCar(const std::string& name, CarShape shape) {
    return {name, [name, shape](GameObject& root) {
                auto* body = GameObject::create("Body", &root.transform());
                auto* mr = body->addComponent<MeshRenderer>();
                // Made inside the lambda, so two cars from one prefab do not share their paint.
                mr->sharedMaterials = {std::make_shared<Material>("Paint")};
                // Gives the part its own material, so painting can be checked per part, and
                // returns the component because the wheel loop still has to set wheelGroup.
                auto part = [](GameObject& parent, const std::string& n, PartCategory c, int index, bool on) {
                    auto* go = GameObject::create(n, &parent.transform());
                    auto* p = go->addComponent<CarPart>();
                    p->category = c;
                    p->index = index;
                    p->material = std::make_shared<Material>(n);
                    go->setActive(on);
                    return p;
                };
                // Wheel indices run through the spots: spot 2, group 3 of four groups gets 2 * 4 +
                // 3 = 11. For spot 0 the index equals the group, so the first entries of the wheel
                // list read as group numbers. Group 0 starts shown at all four spots.
                for (int s = 0; s < 4; ++s) {
                    auto* pivot = GameObject::create("Spot" + std::to_string(s), &root.transform());
                    for (int g = 0; g < shape.wheelGroups; ++g)
                        part(*pivot, "Wheel" + std::to_string(g), PartCategory::Wheels,
                             s * shape.wheelGroups + g, g == 0)
                            ->wheelGroup = g;
                }
                // Indices restart at 0 in each holder, and part 0 alone starts active, so an
                // untouched category reads as {0} in shownParts.
                auto list = [&](const char* holder, PartCategory c, int n) {
                    auto* h = GameObject::create(holder, &root.transform());
                    for (int i = 0; i < n; ++i)
                        part(*h, std::string(holder) + std::to_string(i), c, i, i == 0);
                };
                list("Spoilers", PartCategory::Spoiler, shape.spoilers);
                list("FrontBumpers", PartCategory::FrontBumper, shape.frontBumpers);
                list("BackBumpers", PartCategory::BackBumper, shape.backBumpers);
                list("Roofs", PartCategory::Roof, shape.roofs);
                // Called last, when the body and the parts already stand under the root.
                scenes::addTuning(root, name);
            }};
}

// Objects of a category under the car that are shown, by their CarPart index (wheels: by group).
std::vector<int> shownParts(GameObject& car, PartCategory c) {
    // Comes back sorted and without duplicates, so tests can compare it with a literal list
    // whatever the order of the hierarchy. An empty result means that nothing of the category is
    // shown.
    std::vector<int> out;
    // A std::function rather than auto, because the lambda calls itself by name for the children.
    std::function<void(Transform&)> walk = [&](Transform& t) {
        if (auto* p = t.gameObject().getComponent<CarPart>();
            p && p->category == c && t.gameObject().activeSelf()) {
            // The four wheels of a group collapse into one entry: {2} says that group 2 and no
            // other shows, at one spot or more.
            const int v = c == PartCategory::Wheels ? p->wheelGroup : p->index;
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
        }
        for (Transform* child : t.children()) walk(*child);
    };
    walk(car.transform());
    std::sort(out.begin(), out.end());
    return out;
}

// A garage scene (build index 5) with the tuning screen over the given cars, run until the screen is
// up.
void openGarage(testing_support::Harness& h, std::vector<Prefab> cars, int selected = 0) {
    // Stored before the scene loads, since the screen picks its car while it comes up. The value
    // is a position in `cars`.
    h->prefs().setInt("SelectedCar", selected);
    // The builder runs inside loadSceneNow and keeps its own copy of the prefabs.
    h.addScene(5, "Garage", [cars](World& w) {
        auto* canvas = GameObject::create("Canvas");
        canvas->addComponent<UiRect>();
        canvas->addComponent<Canvas>();
        auto* cont = GameObject::create("TuningCont", &canvas->transform());
        cont->addComponent<UiRect>();
        std::vector<GameObject*> models;
        // The models keep the order of the prefabs, which is what makes SelectedCar point at the
        // intended one.
        for (const Prefab& p : cars) models.push_back(w.instantiate(p));
        scenes::addTuningScreen(cont, models);
    });
    ASSERT_TRUE(h->loadSceneNow("Garage"));
    h.frames(8);
    ASSERT_TRUE(TuningManager::Instance);
    ASSERT_TRUE(TuningManager::Instance->curTuningCar);
}

// The harness exists before the test body starts, so a test can store preferences ahead of open().
// manager() and car() look the singleton up at each call and need open() to have succeeded; car()
// also needs a current car, which StartTuning on an object without tuning takes away.
class TuningScreenTest : public ::testing::Test {
protected:
    void open(std::vector<Prefab> cars, int selected = 0) { openGarage(h, std::move(cars), selected); }
    TuningManager& manager() { return *TuningManager::Instance.get(); }
    GameObject& car() { return manager().curTuningCar->gameObject(); }
    testing_support::Harness h;
};

// Plain TEST with a harness per case, so the stored choice, the log and the scene of one car
// cannot reach the next.
TEST(TuningScreenButtonsTest, CategoryButtonsFollowTheCarsParts) {
    struct Case {
        const char* name;
        CarShape shape;
        std::vector<const char*> visible, hidden;
    };
    // Shapes are given in field order: {4, 0, 2, 2, 2} is four wheel groups, no spoilers and two
    // of the rest. The stored spoiler 1 is valid for the first case and points into an empty list
    // in the other two, where it has to be passed over without an error.
    const Case cases[] = {
        {"every category", {}, {"Wheels", "Spoiler", "FrontBumper", "BackBumper", "Roof", "Paint"}, {}},
        {"no spoilers", {4, 0, 2, 2, 2}, {"Wheels", "FrontBumper", "BackBumper", "Roof"}, {"Spoiler"}},
        {"wheels only",
         {2, 0, 0, 0, 0},
         {"Wheels", "Paint"},
         {"Spoiler", "FrontBumper", "BackBumper", "Roof"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Harness h;
        h->prefs().setInt("Spoiler / Plain", 1);  // a stored choice for a list the car may not have
        openGarage(h, {testCar("Plain", c.shape)});
        for (const char* b : c.visible) EXPECT_TRUE(GameObject::find(b)) << b;
        for (const char* b : c.hidden) EXPECT_FALSE(GameObject::find(b)) << b;
        EXPECT_TRUE(h.logged("Loaded"));
        EXPECT_FALSE(h.loggedError("TuningCar")) << "an empty list loads nothing and complains of nothing";
        // The log counts wheels, not groups: 4 groups make 16, and 2 groups make 8.
        EXPECT_TRUE(h.logged("Wheels: " + std::to_string(c.shape.wheelGroups * 4) + " Plain"));
        EXPECT_TRUE(h.logged("Roof: " + std::to_string(c.shape.roofs) + " Plain"));
        ASSERT_TRUE(GameObject::find("ColorPicker")) << "the picker comes up with the car";
    }
}

// With three spoilers the positions are 0 to 2, and both ends are pressed against once.
TEST_F(TuningScreenTest, StepsStopAtTheEndsAndStillSave) {
    open({testCar("Stepper", {})});
    press("Spoiler");
    press("PartPrevious");  // at 0: nothing moves, the choice is still written
    // The default of -1 tells a written 0 from a key that is missing.
    EXPECT_EQ(h->prefs().getInt("Spoiler / Stepper", -1), 0);
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), std::vector<int>{0});
    press("PartNext");
    press("PartNext");
    EXPECT_EQ(h->prefs().getInt("Spoiler / Stepper"), 2);
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), std::vector<int>{2});
    // Without this the 2 from the earlier step would still be there, and the check below could not
    // tell whether the press at the end wrote anything.
    h->prefs().deleteKey("Spoiler / Stepper");
    press("PartNext");  // on the last spoiler
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), std::vector<int>{2});
    EXPECT_EQ(h->prefs().getInt("Spoiler / Stepper", -1), 2) << "the last step saved again";
    EXPECT_TRUE(h.logged("Save spoiler Stepper 2"));
    // The label counts from one: index 2 of three spoilers reads 3 / 3.
    EXPECT_EQ(GameObject::find("PartLabel")->getComponent<Text>()->text, "Spoiler  3 / 3");
}

TEST_F(TuningScreenTest, WheelGroupsCycleUpToTheLastAndStayThere) {
    open({testCar("Wheely", {})});
    press("Wheels");
    EXPECT_FALSE(h->prefs().hasKey("Wheels / Wheely")) << "shown wheels are not a choice until stepped";
    // Four groups give positions 0 to 3, so the fourth press has nowhere to go: it must keep group
    // 3 shown and stored.
    for (int expected : {1, 2, 3, 3}) {
        press("PartNext");
        EXPECT_EQ(shownParts(car(), PartCategory::Wheels), std::vector<int>{expected});
        EXPECT_EQ(h->prefs().getInt("Wheels / Wheely", -1), expected);
    }
    // One step back from 3 gives 2, which also shows that the extra press did not push the
    // position to 4.
    press("PartPrevious");
    EXPECT_EQ(shownParts(car(), PartCategory::Wheels), std::vector<int>{2});
    EXPECT_EQ(h->prefs().getInt("Wheels / Wheely"), 2);
}

TEST_F(TuningScreenTest, ChoosingACategoryStartsItsStepsFromTheFirstPart) {
    // Valid for three spoilers, so the car comes up showing part 2 while part 0 is hidden.
    h->prefs().setInt("Spoiler / Loaded", 2);
    open({testCar("Loaded", {})});
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), std::vector<int>{2});
    press("Spoiler");
    press("PartNext");
    // Part 0 hidden, part 1 shown, and the loaded part 2 stays until the steps pass it.
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), (std::vector<int>{1, 2}));
    // The step stores its own position, so the loaded 2 is overwritten with 1 although part 2 is
    // still visible.
    EXPECT_EQ(h->prefs().getInt("Spoiler / Loaded"), 1);
    // This step hides part 1 and shows part 2, which was already on, so the leftover ends here.
    press("PartNext");
    EXPECT_EQ(shownParts(car(), PartCategory::Spoiler), std::vector<int>{2});
}

TEST_F(TuningScreenTest, ThePickerPaintsTheChosenCategoryOrTheBody) {
    open({testCar("Painted", {})});
    auto* picker = GameObject::find("ColorPicker")->getComponent<ColorPicker>();
    TuningCar& tc = *manager().curTuningCar;
    // Kept to prove that painting spoilers leaves the body alone.
    const Color bodyBefore = tc.colorCarMaterial->color();
    press("Spoiler");
    picker->setColor({0.f, 0.f, 1.f});
    // The whole list takes the colour, hidden spoilers included, so stepping to another one keeps
    // it. The three-component colour comes out with alpha 1.
    for (const auto& it : tc.spoilers) EXPECT_EQ(it->colorItemMaterial->color(), Color(0, 0, 1, 1));
    EXPECT_EQ(tc.roof[0]->colorItemMaterial->color(), Color(1, 1, 1, 1)) << "other categories keep theirs";
    EXPECT_EQ(tc.colorCarMaterial->color(), bodyBefore);
    // Turns the picker to the body; the spoilers must stay blue while it goes red.
    press("Paint");
    picker->setColor({1.f, 0.f, 0.f});
    EXPECT_EQ(tc.colorCarMaterial->color(), Color(1, 0, 0, 1));
    EXPECT_EQ(tc.spoilers[0]->colorItemMaterial->color(), Color(0, 0, 1, 1));
    // Choosing a category shows its colour in the picker, without painting anything.
    press("Spoiler");
    EXPECT_NEAR(picker->color().b, 1.f, 1e-4f);
    EXPECT_EQ(tc.colorCarMaterial->color(), Color(1, 0, 0, 1));
}

TEST_F(TuningScreenTest, ASelectedCarOutsideTheListTunesCarZero) {
    // Two cars allow 0 and 1. The stored 7 is logged as an error, car 0 is tuned instead, and the
    // other model is switched off.
    open({testCar("Zero", {}), testCar("One", {})}, 7);
    EXPECT_TRUE(h.loggedError("stored car 7"));
    EXPECT_EQ(manager().chosenCar, 0);
    EXPECT_EQ(car().name(), "Zero");
    EXPECT_FALSE(manager().cars[1]->gameObject().activeSelf());
}

TEST_F(TuningScreenTest, ACarWithoutTuningIsReportedAndLeftAlone) {
    open({testCar("Fine", {})});
    // The new object has no TuningCar, so the manager reports it by name and drops the car it was
    // tuning instead of keeping the old one.
    manager().StartTuning(GameObject::create("Bare"));
    EXPECT_TRUE(h.loggedError("ERROR!!! Bare"));
    EXPECT_FALSE(manager().curTuningCar);
    press("PartNext");  // nothing to tune: no crash, nothing saved
    EXPECT_FALSE(h->prefs().hasKey("Spoiler / Fine"));
}

// The same call shows a hidden part and hides a shown one. curItem indexes the list over all
// categories here, not the list of one category.
TEST_F(TuningScreenTest, ActivateItemFlipsThePartOfTheWholeList) {
    open({testCar("Flip", {})});
    TuningCar& tc = *manager().curTuningCar;
    manager().curItem = 1;  // item 1 of the full list: a group-1 wheel of the first spot
    ASSERT_FALSE(tc.item[1]->isActive);
    manager().ActivateItem();
    EXPECT_TRUE(tc.item[1]->isActive);
    EXPECT_TRUE(tc.item[1]->gameObject().activeSelf());
    manager().ActivateItem();
    EXPECT_FALSE(tc.item[1]->gameObject().activeSelf());
}

// Stored indices: in range they show, out of range the standard part shows and the log says why.
TEST(TuningCarTest, LoadShowsTheStoredPartsAndFallsBackOnBadOnes) {
    struct Case {
        const char* name;
        // -99 stands for "write no key", which keeps it apart from a stored -1, itself a bad index
        // that must be reported.
        int spoiler, wheels;
        int shownSpoiler, shownWheels;
        bool error;
    };
    // Valid spoilers are 0 to 2 and valid wheel groups 0 to 3, so 3 and 4 are the first values
    // past the end. In the third case the wheels still load group 1: a bad spoiler does not pull
    // the other category back to standard.
    const Case cases[] = {
        {"fresh install", -99, -99, 0, 0, false},        {"stored", 2, 3, 2, 3, false},
        {"spoiler past the list", 3, 1, 0, 1, true},     {"negative spoiler", -1, 0, 0, 0, true},
        {"wheel group past the last", 0, 4, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::Harness h;
        if (c.spoiler != -99) h->prefs().setInt("Spoiler / Car", c.spoiler);
        if (c.wheels != -99) h->prefs().setInt("Wheels / Car", c.wheels);
        // Any index but 0 would break nothing here; at index 0 the stored parts are ignored, as a
        // later test shows.
        h.addScene(3, "Road", [](World&) {});
        ASSERT_TRUE(h->loadSceneNow("Road"));
        GameObject* car = h->instantiate(testCar("Car", {}));
        // The stored parts are put on during this frame, so nothing is read before it.
        h.frames(1);
        EXPECT_EQ(shownParts(*car, PartCategory::Spoiler), std::vector<int>{c.shownSpoiler});
        EXPECT_EQ(shownParts(*car, PartCategory::Wheels), std::vector<int>{c.shownWheels});
        EXPECT_EQ(shownParts(*car, PartCategory::Roof), std::vector<int>{0});
        EXPECT_EQ(h.loggedError("showing the standard"), c.error);
        EXPECT_TRUE(h.logged("Wheels + "));
        EXPECT_TRUE(h.logged("Loaded"));
    }
}

TEST(TuningCarTest, SaveWritesTheFirstChosenPartOfEachCategoryItHas) {
    testing_support::Harness h;
    h.addScene(3, "Road", [](World&) {});
    ASSERT_TRUE(h->loadSceneNow("Road"));
    auto* tc = h->instantiate(testCar("Saver", {4, 0, 2, 2, 2}))->getComponent<TuningCar>();
    h.frames(1);
    // Part 0 is chosen after loading. It has to be cleared first, because the save takes the first
    // chosen part and would otherwise write 0 even with part 1 chosen too.
    tc->back_bumper[0]->setChosen(false);
    tc->back_bumper[1]->setChosen(true);
    tc->SaveCar();
    EXPECT_EQ(h->prefs().getInt("BackBumper / Saver", -1), 1);
    EXPECT_EQ(h->prefs().getInt("FrontBumper / Saver", -1), 0);
    EXPECT_EQ(h->prefs().getInt("Roof / Saver", -1), 0);
    EXPECT_FALSE(h->prefs().hasKey("Spoiler / Saver")) << "no spoilers, nothing written";
    EXPECT_FALSE(h->prefs().hasKey("Wheels / Saver")) << "loaded wheels are shown, not chosen";
    // The spaces around the slash belong to the key.
    EXPECT_FALSE(h->prefs().hasKey("Spoiler/Saver"));
    EXPECT_TRUE(h.logged("Save BackBumper Saver 1"));
    EXPECT_TRUE(h.logged("Save FrontBumper Saver 0"));
    EXPECT_TRUE(h.logged("Save Roof Saver 0"));
}

TEST(TuningCarTest, TheLaunchSceneShowsTheStandardPartsWhateverIsStored) {
    testing_support::Harness h;
    // Both values are in range, so the standard parts seen below come from the launch scene and
    // not from the fallback for bad indices.
    h->prefs().setInt("Spoiler / Std", 2);
    h->prefs().setInt("Wheels / Std", 3);
    h.addScene(0, "Launch", [](World&) {});
    ASSERT_TRUE(h->loadSceneNow(0));
    GameObject* car = h->instantiate(testCar("Std", {}));
    h.frames(1);
    EXPECT_EQ(shownParts(*car, PartCategory::Spoiler), std::vector<int>{0});
    EXPECT_EQ(shownParts(*car, PartCategory::Wheels), std::vector<int>{0});
    EXPECT_FALSE(h.logged("Loaded"));
}

TEST(TuningCarTest, ColoursTakeEachComponentModulo256) {
    // 51 / 255 is 0.2.
    EXPECT_EQ(colorFromBytes(255, 0, 51), Color(1, 0, 0.2f, 1));
    // 511 wraps to 255, 512 to 0, and -1 to 255: a negative component wraps upwards instead of
    // staying negative.
    EXPECT_EQ(colorFromBytes(256 + 255, 512, -1), Color(1, 0, 1, 1));
    testing_support::Harness h;
    auto* tc = h->instantiate(testCar("Mod", {}))->getComponent<TuningCar>();
    // 300 - 256 = 44. No frame is run, so the body material must already be set once the car is
    // instantiated.
    tc->SetCarColorMaterial(300, 0, 0);
    EXPECT_NEAR(tc->colorCarMaterial->color().r, 44.f / 255.f, 1e-6f);
}

// Every car of the table, freshly installed, shows its standard wheels and the first part of each
// category, in the city as in the showroom.
TEST(TuningCarTest, AFreshInstallShowsEveryCarWithItsFirstParts) {
    testing_support::Harness h;
    h.addScene(8, "FreeMap", [](World&) {});
    ASSERT_TRUE(h->loadSceneNow(8));
    std::vector<GameObject*> cars;
    // Pointers to the two tables, so neither is copied on the way through the list.
    for (const auto* list : {&scenes::carPrefabs(), &scenes::tunableCarModelPrefabs()})
        for (const Prefab& p : *list) cars.push_back(h->instantiate(p));
    h.frames(1);
    for (GameObject* car : cars) {
        SCOPED_TRACE(car->name());
        auto* tc = car->getComponent<TuningCar>();
        ASSERT_TRUE(tc);
        EXPECT_FALSE(tc->wheels.empty());
        // The highest group number, not a count: four groups are numbered 0 to 3.
        EXPECT_EQ(tc->maxWheelGroup(), 3);
        // The wheel list starts with one wheel of each group in group order, so a saved position reads
        // back as the group.
        for (int g = 0; g < 4; ++g) EXPECT_EQ(tc->wheels[static_cast<size_t>(g)]->wheelGroup, g);
        EXPECT_EQ(shownParts(*car, PartCategory::Wheels), std::vector<int>{0});
        // A category the car does not have is skipped, because its empty list would give {} and
        // not {0}.
        for (PartCategory c :
             {PartCategory::Spoiler, PartCategory::FrontBumper, PartCategory::BackBumper, PartCategory::Roof})
            if (!tc->list(static_cast<int>(c))->empty()) {
                EXPECT_EQ(shownParts(*car, c), std::vector<int>{0}) << static_cast<int>(c);
            }
        EXPECT_TRUE(tc->colorCarMaterial);
    }
    EXPECT_FALSE(h.loggedError("TuningCar"));
}

// Another player's car shows its own standard parts, never this player's saved choice.
TEST(TuningCarTest, SkinModelsIgnoreThisPlayersChoice) {
    testing_support::Harness h;
    h.addScene(8, "FreeMap", [](World&) {});
    ASSERT_TRUE(h->loadSceneNow(8));
    // The key is built from the design table, and entry 1 of both prefab tables has to be that
    // same car with at least three spoilers for the stored 2 to be valid.
    const std::string name = scenes::carDesigns()[1].name;
    h->prefs().setInt("Spoiler / " + name, 2);
    GameObject* skin = h->instantiate(scenes::carModelPrefabs()[1]);
    GameObject* mine = h->instantiate(scenes::tunableCarModelPrefabs()[1]);
    h.frames(1);
    // The skin has no tuning component at all, so nothing on it reads the preferences, while the
    // tunable twin below shows part 2.
    EXPECT_FALSE(skin->getComponent<TuningCar>());
    EXPECT_EQ(shownParts(*skin, PartCategory::Spoiler), std::vector<int>{0});
    EXPECT_EQ(shownParts(*mine, PartCategory::Spoiler), std::vector<int>{2});
}

TEST(PlayerSkinChangerTest, ShowsOneCarByIdAndCarZeroForAnUnknownId) {
    testing_support::Harness h;
    auto* skins = GameObject::create("Skins")->addComponent<PlayerSkinChanger>();
    for (int i = 0; i < 3; ++i) skins->cars.emplace_back(GameObject::create("Skin" + std::to_string(i)));
    struct Case {
        int id, shown;
        bool error;
    };
    // The ids run in a row on one object, so each call must also hide the car the previous one
    // showed. Three cars allow 0 to 2; 3 and -1 are the nearest bad ids on either side.
    for (const Case c : {Case{2, 2, false}, Case{1, 1, false}, Case{3, 0, true}, Case{-1, 0, true}}) {
        SCOPED_TRACE(c.id);
        // One harness serves all four ids, so the capture is started anew before each call.
        Log::startCapture();
        GameObject* car = skins->SetByID(c.id);
        EXPECT_EQ(car, skins->cars[static_cast<size_t>(c.shown)].get());
        EXPECT_EQ(skins->curCar.get(), car);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(skins->cars[static_cast<size_t>(i)]->activeSelf(), i == c.shown);
        EXPECT_EQ(h.loggedError("no skin"), c.error);
    }
}

// The game's own scenes: tuning the selected car in each tuning scene, then driving it in the city.
TEST(TuningEndToEndTest, TheTunedCarDrivesInTheCityWithItsParts) {
    for (const char* scene : {"___ShopTuning", "5_FreeTuning", "7_Tuning"}) {
        SCOPED_TRACE(scene);
        // A harness per scene, so a choice saved in one tuning scene cannot make the next one
        // pass.
        testing_support::Harness h;
        scenes::registerScenes(h->sceneList());
        constexpr int kCar = 1;
        const std::string name = scenes::carDesigns()[kCar].name;
        h->prefs().setInt("SelectedCar", kCar);
        h->prefs().setInt("ShopTuning", 1);
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(8);
        ASSERT_TRUE(TuningManager::Instance);
        ASSERT_TRUE(TuningManager::Instance->curTuningCar);
        EXPECT_EQ(TuningManager::Instance->chosenCar, kCar);
        EXPECT_FALSE(GameObject::find("Next")) << "the shop's stepper stays hidden";

        press("Spoiler");
        // Read from the car, since its number of spoilers comes from the game's table. The step
        // from 0 to 1 needs at least two.
        const int spoilers = static_cast<int>(TuningManager::Instance->curTuningCar->spoilers.size());
        ASSERT_GE(spoilers, 2) << name << " needs a spoiler to choose";
        press("PartNext");
        // Choosing a category starts at 0 again, so two presses lead to wheel group 2.
        press("Wheels");
        press("PartNext");
        press("PartNext");
        EXPECT_EQ(h->prefs().getInt("Spoiler / " + name, -1), 1);
        EXPECT_EQ(h->prefs().getInt("Wheels / " + name, -1), 2);
        EXPECT_TRUE(h.logged("Save spoiler " + name + " 1"));
        EXPECT_TRUE(h.logged("Save wheels " + name + " 2"));

        press("BackToCity");
        h.frames(3);
        ASSERT_EQ(h->activeSceneName(), "FreeMap");
        ASSERT_TRUE(CarSpawner::Instance && CarSpawner::Instance->playerCar);
        // A different object from the one tuned, built by the city scene, so its parts can match
        // only through the stored preferences. The roof was not touched and stays at 0.
        GameObject& player = *CarSpawner::Instance->playerCar;
        EXPECT_EQ(shownParts(player, PartCategory::Spoiler), std::vector<int>{1});
        EXPECT_EQ(shownParts(player, PartCategory::Wheels), std::vector<int>{2});
        EXPECT_EQ(shownParts(player, PartCategory::Roof), std::vector<int>{0});
        auto* tc = player.getComponent<TuningCar>();
        ASSERT_TRUE(tc);
        EXPECT_TRUE(tc->spoilers[1]->isActive);
        EXPECT_FALSE(tc->spoilers[0]->isActive);
    }
}

}  // namespace
