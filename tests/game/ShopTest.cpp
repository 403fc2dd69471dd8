/*
 * Checks browsing, buying and choosing cars, and doubling a prize, at two levels. ShopSceneTest
 * loads the game's registered scenes and works them by object name, while ShopRig builds a bare
 * three-car shop for exact balance and ownership cases. Money, owned cars and the selected car
 * pass through the preference store, so tests seed it before the shop's first frame and read it
 * back after each action. RewardButtonTest follows a prize from the store through the ad manager
 * to the balance.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "engine/base/PrefsStore.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/UiBridge.h"
#include "engine/ui/UiFrame.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/MainCameraController.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/localization/Tr.h"
#include "game/services/AdsManager.h"
#include "game/shop/CarShopItem.h"
#include "game/shop/RewardButton.h"
#include "game/shop/ShopTuningMenu.h"
#include "game/shop/ShopUI.h"
#include "scenes/CarCatalog.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"
#include "tests/support/UiOwners.h"

using namespace engine;

namespace {

// Presses a button of the scene by its object's name, as a click on the screen would.
void press(const char* name) {
    // A failed ASSERT returns from this helper only; the calling test carries on and its later
    // checks may fail as a consequence. Hidden objects are not found, so pressing a button that is
    // switched off counts as a failure.
    GameObject* go = GameObject::find(name);
    ASSERT_TRUE(go) << "no active object " << name;
    auto* button = go->getComponent<Button>();
    ASSERT_TRUE(button) << name << " is not a button";
    button->click();
}

std::string textOf(const char* name) {
    GameObject* go = GameObject::find(name);
    return go && go->getComponent<Text>() ? go->getComponent<Text>()->text : "<none>";
}

// Whether an opaque image drawn before widget `i` lies under the centre of its rectangle.
bool opaqueUnder(const ui::Frame& frame, size_t i) {
    // Only the centre point is tested, so an image that covers just the middle of a text is
    // enough.
    const ui::Rect& r = frame.widgets[i].rect;
    const float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
    for (size_t j = 0; j < i; ++j) {
        const ui::Widget& w = frame.widgets[j];
        // The opacity is the product of the widget's alpha and its colour's alpha: 1 times 0.95
        // does not count as opaque, while 0.99 leaves room for rounding.
        if (w.kind == ui::WidgetKind::Image && w.rect.contains(cx, cy) && w.alpha * w.color.a >= 0.99f)
            return true;
    }
    return false;
}

// The game's real shop scenes.
class ShopSceneTest : public ::testing::Test {
protected:
    // Scenes have to be in the harness's list before open() can load them by name.
    void SetUp() override { scenes::registerScenes(h->sceneList()); }
    // The two frames let the scene's start code run, so texts and buttons are filled in when a
    // test reads them. The store must be seeded before this call.
    void open(const char* scene) {
        ASSERT_TRUE(h->loadSceneNow(scene));
        h.frames(2);
    }
    testing_support::Harness h;
};

// The double reward pays inside the shop: the balance on the shop's bar follows at once, in every shop
// scene that offers it (it kept the old balance until the next car was browsed).
TEST_F(ShopSceneTest, TheBalanceFollowsTheDoubleRewardPaidInTheShop) {
    h->createObject("Ads")->addComponent<AdsManager>();
    for (const char* scene : {"6_Shop", "___ShopTuning", "4_FreeShop"}) {
        SCOPED_TRACE(scene);
        // Set again on each pass, because the scene before left a balance of 400 and a prize
        // already paid out.
        h->prefs().setInt("Money", 100);
        saved::setPaidPrize(300);
        open(scene);
        ASSERT_TRUE(ShopUI::Instance && ShopUI::Instance->moneyText);
        // Reading the old balance first proves that the 400 seen later is a change made by the
        // click and not the value the scene opened with.
        EXPECT_EQ(ShopUI::Instance->moneyText->text, TavixTranslation::money(100));
        GameObject* reward = GameObject::find("DoubleReward");
        ASSERT_TRUE(reward && reward->activeInHierarchy());
        reward->getComponent<Button>()->click();
        h.frames(1);
        EXPECT_EQ(h->prefs().getInt("Money"), 400);
        EXPECT_EQ(ShopUI::Instance->moneyText->text, TavixTranslation::money(400));
    }
}

// The shop's panel runs along the whole bottom edge in any window, its buttons centred on it: a wide
// window once showed the floor beside a 1280-wide band.
TEST_F(ShopSceneTest, ThePanelSpansTheWindowAndKeepsItsButtonsCentred) {
    open("6_Shop");
    GameObject* panel = GameObject::find("ShopPanel");
    ASSERT_TRUE(panel);
    // The proportions are 16:9, 4:3 and about 21:9. The same scene is laid out again for each size
    // without being reloaded.
    for (const Vec2 window : {Vec2{1280, 720}, Vec2{1024, 768}, Vec2{2560, 1080}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.x)));
        ui::Frame frame;
        UiBridge().collect(h.world(), window.x, window.y, frame);
        const ui::Widget* band = nullptr;
        const ui::Widget* choose = nullptr;
        for (const ui::Widget& w : frame.widgets) {
            // The band is recognised by the id of the panel's Image, the button by its translated
            // caption, so the check holds in whichever language is active.
            if (w.id == panel->getComponent<Image>()->instanceId()) band = &w;
            if (w.kind == ui::WidgetKind::Button && w.text == TavixTranslation::tr("shop.button.choose"))
                choose = &w;
        }
        ASSERT_TRUE(band && choose);
        EXPECT_FLOAT_EQ(band->rect.x, 0.f);
        EXPECT_FLOAT_EQ(band->rect.w, window.x);
        // y grows downwards, so the band touches the bottom edge when its top plus its height
        // equals the window's height.
        EXPECT_FLOAT_EQ(band->rect.y + band->rect.h, window.y);
        // At a width of 2560 the button's centre must lie within half a pixel of 1280.
        EXPECT_NEAR(choose->rect.x + choose->rect.w * 0.5f, window.x * 0.5f, 0.5f);
    }
}

// The texts on the shop's band and the garage's side panels read on a solid ground: a see-through
// band showed the turntable's bright rim behind the car's name.
TEST_F(ShopSceneTest, TheTextsOfItsPanelsLieOnAnOpaqueGround) {
    const std::pair<const char*, std::vector<const char*>> screens[] = {
        {"6_Shop", {"ShopPanel"}}, {"5_FreeTuning", {"PartsPanel", "ColorPanel"}}};
    for (const auto& [scene, panels] : screens) {
        SCOPED_TRACE(scene);
        open(scene);
        h.frames(30);
        ui::Frame frame;
        UiBridge().collect(h.world(), 1280, 720, frame);
        // Widgets in a frame carry only an id; this map leads back to the object, which is needed
        // to tell whose panel a text belongs to.
        std::map<uint64_t, GameObject*> owner = testing_support::widgetOwners(h.world());
        size_t checked = 0;
        for (const char* name : panels) {
            GameObject* panel = GameObject::find(name);
            ASSERT_TRUE(panel) << name;
            for (size_t i = 0; i < frame.widgets.size(); ++i) {
                const ui::Widget& w = frame.widgets[i];
                if (w.text.empty() || w.alpha <= 0.f) continue;
                // The count() test comes first because operator[] would insert a null owner for an
                // unknown id, and the next step would dereference it.
                if (!owner.count(w.id) || !owner[w.id]->transform().isChildOf(&panel->transform())) continue;
                ++checked;
                EXPECT_TRUE(opaqueUnder(frame, i))
                    << name << ": the scene shows through behind '" << w.text << "'";
            }
        }
        // Without this the test would pass when no text was found at all, for example after a
        // panel lost its children.
        EXPECT_GT(checked, 2u);
    }
}

// The message of the last purchase is in the language picked after it, with its amounts in that
// language's format; browsing on clears it for good.
TEST_F(ShopSceneTest, ThePurchaseMessageTakesANewLanguage) {
    open("6_Shop");
    ASSERT_TRUE(ShopUI::Instance && TavixTranslation::LanguageManager::Instance);
    ShopUI* shop = ShopUI::Instance.get();
    // No money has been stored, so buying the second car is refused and leaves a message to
    // translate.
    shop->NextCar();
    shop->BuyCar();
    const std::string english = shop->messageText->text;
    EXPECT_NE(english.find("Not enough money"), std::string::npos) << english;
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("DE");
    const std::string german = shop->messageText->text;
    EXPECT_NE(german, english);
    // money() is called after the switch to German, so the price is expected in the German format
    // as well as the text around it.
    EXPECT_NE(german.find(TavixTranslation::money(shop->item(1)->price)), std::string::npos) << german;
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("ENG");
    EXPECT_EQ(shop->messageText->text, english);
    // Browsing clears the message. The language changes once more before the check, since a
    // rebuilt text is where a remembered message would come back.
    shop->NextCar();
    TavixTranslation::LanguageManager::Instance->ChangeLanguage("DE");
    EXPECT_EQ(shop->messageText->text, "");
}

// Entering the showroom, the lens closes in on the car and then eases back to a wide view.
TEST_F(ShopSceneTest, TheShowroomOpensWithACinematicZoomOnTheTurntable) {
    open("6_Shop");
    GameObject* cam = GameObject::find("Main Camera");
    ASSERT_TRUE(cam);
    auto* zoom = cam->getComponent<MainCameraController>();
    ASSERT_TRUE(zoom);
    auto* lens = cam->getComponent<Camera>();
    const float start = lens->fieldOfView;
    float narrowest = start;
    // Sampled frame by frame, because the narrowest view lasts only a moment and a single longer
    // jump could step over it.
    for (int i = 0; i < 4 * 60; ++i) {
        h.frames(1);
        narrowest = std::min(narrowest, lens->fieldOfView);
    }
    EXPECT_LT(narrowest, start - 8.f) << "the shot closes in on the car";
    EXPECT_TRUE(zoom->isFinished);
    h.seconds(6.0);
    // The limits are relative to the values measured above. With a start of 60 and a low of 50,
    // the low passes as it is under 52, and the lens must then open beyond 55 without exceeding
    // 65.
    EXPECT_GT(lens->fieldOfView, narrowest + 5.f) << "and opens up again";
    EXPECT_LE(lens->fieldOfView, 65.f);
}

TEST_F(ShopSceneTest, BuyingAndChoosingCarThreeMakesTheCityDriveIt) {
    h->prefs().setInt("Money", 100000);
    open("4_FreeShop");
    // Price and names come from the scene tables, so changing a price there does not break this
    // test as long as it stays within 100000.
    const int32_t price = scenes::carTable()[3].price;
    EXPECT_EQ(textOf("CarName"), scenes::carDesigns()[0].name);
    // Browsing starts at car 0, so three presses reach car 3.
    for (int i = 0; i < 3; ++i) press("Next");
    EXPECT_EQ(textOf("CarName"), scenes::carDesigns()[3].name);
    EXPECT_EQ(textOf("CarPrice"), TavixTranslation::money(price));
    EXPECT_EQ(textOf("CarState"), "For sale");
    EXPECT_FALSE(GameObject::find("Choose")) << "an unowned car shows the buy button only";
    press("Buy");
    // One purchase has to show in several places: the ownership key, the stored balance, the
    // balance on screen, the state text and the buttons.
    EXPECT_EQ(h->prefs().getInt("BoughtCar/3"), 1);
    EXPECT_EQ(h->prefs().getInt("Money"), 100000 - price);
    EXPECT_EQ(textOf("Money"), TavixTranslation::money(100000 - price));
    EXPECT_EQ(textOf("CarState"), "Owned");
    EXPECT_FALSE(GameObject::find("Buy"));
    press("Choose");
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 3);
    // This shop leaves for the city on choosing; the city spawns the chosen car.
    h.frames(3);
    // Choosing only requests the city; the frames above let the scene change and the spawner
    // create the car from SelectedCar.
    EXPECT_EQ(h->activeSceneName(), "FreeMap");
    ASSERT_TRUE(CarSpawner::Instance);
    ASSERT_TRUE(CarSpawner::Instance->playerCar);
    EXPECT_EQ(CarSpawner::Instance->_selectedCar, 3);
    EXPECT_EQ(CarSpawner::Instance->playerCar->name(), scenes::carDesigns()[3].name);
    EXPECT_EQ(h->prefs().getInt("BoughtCar/0"), 1) << "the first opening granted car 0";
    EXPECT_EQ(h->prefs().getInt("FirstOpen"), 1);
}

TEST_F(ShopSceneTest, EveryCarOfTheTableIsForSaleAndTooExpensiveOnesSaySo) {
    h->prefs().setInt("Money", 100);
    open("6_Shop");
    ASSERT_TRUE(ShopUI::Instance);
    // An ASSERT, because the loop below looks items up by the table's index and needs the same
    // number of cars in the shop.
    ASSERT_EQ(ShopUI::Instance->realCars.size(), scenes::carTable().size());
    for (const auto& car : scenes::carTable()) {
        EXPECT_EQ(ShopUI::Instance->item(car.index)->price, car.price);
        EXPECT_EQ(ShopUI::Instance->item(car.index)->id, car.index);
    }
    press("Next");
    press("Buy");
    EXPECT_FALSE(h->prefs().hasKey("BoughtCar/1"));
    EXPECT_EQ(h->prefs().getInt("Money"), 100);
    // The shortfall, not the price: with 100 in hand, a car costing 500 would read "you need $400
    // more".
    const std::string need = TavixTranslation::money(scenes::carTable()[1].price - 100);
    EXPECT_EQ(textOf("ShopMessage"), "Not enough money: " + scenes::carDesigns()[1].name + " costs " +
                                         TavixTranslation::money(scenes::carTable()[1].price) +
                                         ", you need " + need + " more");
    EXPECT_TRUE(GameObject::find("Buy"));
    // Only one car is on the turntable at a time.
    int shown = 0;
    for (const auto& car : ShopUI::Instance->realCars) shown += car->activeSelf() ? 1 : 0;
    EXPECT_EQ(shown, 1);
}

TEST_F(ShopSceneTest, ShopTuningOpensThePanelThatShopTuningAsksFor) {
    for (int panel : {0, 1}) {
        // Written before the scene opens, since the scene picks its panel while starting. 0 stands
        // for the shop and 1 for tuning.
        h->prefs().setInt("ShopTuning", panel);
        Time::setTimeScale(0.f);  // as the pause menu leaves it
        open("___ShopTuning");
        EXPECT_EQ(Time::timeScale(), 1.f);
        // Each line checks both directions: the requested panel is found, and the other one is
        // hidden and so not found.
        EXPECT_EQ(GameObject::find("ShopCont") != nullptr, panel == 0);
        EXPECT_EQ(GameObject::find("TuningCont") != nullptr, panel == 1);
        EXPECT_FALSE(Input::cursorLocked());
        EXPECT_TRUE(Input::cursorVisible());
        press("BackToCity");
        h.frames(2);
        EXPECT_EQ(h->activeSceneName(), "FreeMap");
    }
}

// A shop of three plain car objects priced 0, 500 and 900, built over a store prepared by `setup`.
struct ShopRig {
    // `setup` runs before the shop exists, so the shop finds the prepared store when it starts. No
    // frame runs here; a test calls h.frames(1) itself, after adding whatever else it needs. The
    // empty scene 8 is the destination of a shop built with `final`.
    explicit ShopRig(const std::function<void(PrefsStore&)>& setup = {}, bool final = false) {
        if (setup) setup(h->prefs());
        h.addScene(8, "FreeMap", [](World&) {});
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Shop");
        shop = go->addComponent<ShopUI>();
        shop->final = final;
        // Ids, prices and names share one index: car 1 has id 1, costs 500 and is called "B".
        // Adding a car means extending all of them.
        const int32_t prices[] = {0, 500, 900};
        for (int i = 0; i < 3; ++i) {
            auto* car = GameObject::create("car" + std::to_string(i));
            auto* item = car->addComponent<CarShopItem>();
            item->id = i;
            item->price = prices[i];
            shop->realCars.emplace_back(car);
        }
        shop->carNames = {"A", "B", "C"};
        shop->priceText = GameObject::create("price")->addComponent<Text>();
        shop->moneyText = GameObject::create("money")->addComponent<Text>();
        shop->messageText = GameObject::create("message")->addComponent<Text>();
        shop->stateText = GameObject::create("state")->addComponent<Text>();
        shop->buyButton = GameObject::create("buy");
        shop->chooseButton = GameObject::create("choose");
    }
    // Returns -1 when no car is active and -2 when several are, so one comparison also proves that
    // the car is shown alone. With cars 0 and 2 active, `shown` becomes 0 and then -2.
    int shownCar() const {
        int shown = -1;
        for (size_t i = 0; i < shop->realCars.size(); ++i)
            if (shop->realCars[i]->activeSelf()) shown = shown == -1 ? static_cast<int>(i) : -2;
        return shown;
    }
    testing_support::Harness h;
    ShopUI* shop = nullptr;
};

// The amount is captured by value, because the lambda is called after this function has returned.
auto withMoney(int32_t money) {
    return [money](PrefsStore& p) { p.setInt("Money", money); };
}

TEST(ShopTest, FirstOpeningGrantsCarZeroAndShowsIt) {
    ShopRig r;
    auto& h = r.h;
    auto* shop = r.shop;
    h.frames(1);
    // The flag is false on the opening that grants car 0 and true on later ones, once FirstOpen is
    // already stored.
    EXPECT_FALSE(shop->isFirstOpen);
    EXPECT_EQ(h->prefs().getInt("FirstOpen"), 1);
    EXPECT_EQ(h->prefs().getInt("BoughtCar/0"), 1);
    EXPECT_TRUE(shop->item(0)->isBought);
    EXPECT_TRUE(shop->chooseButton->activeSelf());
    EXPECT_FALSE(shop->buyButton->activeSelf());
    EXPECT_EQ(shop->moneyText->text, "$0");
    EXPECT_EQ(shop->priceText->text, "$0");
    EXPECT_EQ(r.shownCar(), 0);
    EXPECT_EQ(shop->stateText->text, "Chosen") << "car 0 is the one an empty store drives";
}

TEST(ShopTest, LaterOpeningsGrantNothing) {
    // The opening mark is stored without any owned car, so even the car priced 0 has to be offered
    // for sale.
    ShopRig r([](PrefsStore& p) { p.setInt("FirstOpen", 1); });
    auto& h = r.h;
    auto* shop = r.shop;
    h.frames(1);
    EXPECT_TRUE(shop->isFirstOpen);
    EXPECT_FALSE(h->prefs().hasKey("BoughtCar/0"));
    EXPECT_TRUE(shop->buyButton->activeSelf());
}

TEST(ShopTest, BrowsingWrapsBothWays) {
    ShopRig r;
    auto& h = r.h;
    auto* shop = r.shop;
    h.frames(1);
    // Going forward from car 0 passes 1 and 2 and wraps to 0; the step back afterwards wraps from
    // 0 to 2.
    const int order[] = {1, 2, 0};
    for (int expected : order) {
        shop->NextCar();
        EXPECT_EQ(shop->curCar, expected);
        EXPECT_EQ(r.shownCar(), expected);
    }
    shop->PrevCar();
    EXPECT_EQ(shop->curCar, 2);
    EXPECT_EQ(r.shownCar(), 2);
    EXPECT_EQ(shop->priceText->text, "$900");
}

TEST(ShopTest, BuyingNeedsTheWholePriceAndChargesOnce) {
    struct Case {
        int32_t money;
        bool bought;
        int32_t after;
    };
    // The amounts surround the price of 500: exactly enough leaves 0, one short leaves 499
    // untouched, and 2000 leaves 1500.
    for (const Case c : {Case{500, true, 0}, Case{499, false, 499}, Case{2000, true, 1500}}) {
        // A new rig on each pass brings its own store, so a purchase in one case cannot make the
        // car owned in the next.
        ShopRig r(withMoney(c.money));
        auto& h = r.h;
        auto* shop = r.shop;
        h.frames(1);
        shop->NextCar();
        shop->BuyCar();
        EXPECT_EQ(shop->item(1)->isBought, c.bought) << c.money;
        EXPECT_EQ(h->prefs().hasKey("BoughtCar/1"), c.bought) << c.money;
        EXPECT_EQ(h->prefs().getInt("Money"), c.after) << c.money;
        EXPECT_EQ(shop->moneyText->text, TavixTranslation::money(c.after));
        EXPECT_EQ(shop->chooseButton->activeSelf(), c.bought);
        if (!c.bought) {
            EXPECT_EQ(shop->messageText->text, "Not enough money: B costs $500, you need $1 more");
        }
        // A second purchase of an owned car takes nothing.
        shop->BuyCar();
        EXPECT_EQ(h->prefs().getInt("Money"), c.after) << c.money;
    }
}

TEST(ShopTest, ChoosingNeedsOwnershipAndFinalLeavesForTheCity) {
    for (bool final : {false, true}) {
        // 600 covers the price of 500, so the first refusal below is due to ownership alone and
        // not to a lack of money.
        ShopRig r(withMoney(600), final);
        auto& h = r.h;
        auto* shop = r.shop;
        h.frames(1);
        shop->NextCar();
        shop->ChoseCar();  // not owned: nothing
        EXPECT_FALSE(h->prefs().hasKey("SelectedCar"));
        EXPECT_EQ(shop->messageText->text, "Buy B before choosing it");
        // A scene change would take effect in a later frame, so one has to pass before the index
        // can show that the refused choice started none.
        h.frames(1);
        EXPECT_EQ(h->activeSceneIndex(), -1);
        shop->BuyCar();
        shop->ChoseCar();
        EXPECT_EQ(h->prefs().getInt("SelectedCar"), 1);
        EXPECT_TRUE(shop->item(1)->isChosen);
        EXPECT_FALSE(shop->item(0)->isChosen);
        EXPECT_TRUE(h.logged("Chosen car: 1"));
        EXPECT_EQ(shop->stateText->text, "Chosen");
        h.frames(1);
        // -1 means that no scene was loaded. Both shops store the choice, but only the one with
        // `final` goes on to scene 8.
        EXPECT_EQ(h->activeSceneIndex(), final ? 8 : -1) << "final " << final;
    }
}

TEST(ShopTest, RewardedCarPlaysTheAdThenClearsItsMarkAndChoosesTheOwnedCar) {
    // The car is owned and also carries the reward mark, so ownership cannot be what asks for the
    // ad.
    ShopRig r([](PrefsStore& p) {
        p.setInt("BoughtCar/1", 1);
        p.setInt("IsRewardedCar1", 1);
    });
    auto& h = r.h;
    auto* shop = r.shop;
    auto* ads = GameObject::create("Ads")->addComponent<AdsManager>();
    h.frames(1);
    shop->NextCar();
    // The ad manager answers at once, so the mark is cleared and the car chosen within this call,
    // with no frame in between.
    shop->PressChoose();
    EXPECT_EQ(ads->requests, 1);
    EXPECT_EQ(ads->activeAdType, AdType::RewardedCar);
    EXPECT_EQ(h->prefs().getInt("IsRewardedCar1"), 0);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 1);
    // Without the mark the car is chosen without an ad.
    shop->NextCar();
    shop->NextCar();
    shop->NextCar();
    // Three steps through three cars end at car 1 again, by way of 2 and 0. The mark is now 0, so
    // the request count must stay at 1.
    shop->PressChoose();
    EXPECT_EQ(ads->requests, 1);
    EXPECT_EQ(h->prefs().getInt("SelectedCar"), 1);
}

TEST(ShopTest, SwitchCameraSwapsTheActiveCamera) {
    ShopRig r;
    auto& h = r.h;
    auto* shop = r.shop;
    auto* main = GameObject::create("Main");
    main->setTag("MainCamera");
    shop->mainCam = main->addComponent<Camera>();
    auto* garage = GameObject::create("Garage");
    garage->setTag("MainCamera");
    shop->garageCam = garage->addComponent<Camera>();
    // Both cameras carry the MainCamera tag, so Camera::main() depends on which object is active.
    // Only one may be active at a time, from the start on.
    garage->setActive(false);
    h.frames(1);
    shop->SwitchCamera(true);
    EXPECT_TRUE(garage->activeSelf());
    EXPECT_FALSE(main->activeSelf());
    EXPECT_EQ(Camera::main(), shop->garageCam.get());
    shop->SwitchCamera(false);
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(garage->activeSelf());
    EXPECT_EQ(Camera::main(), shop->mainCam.get());
}

class RewardButtonTest : public ::testing::Test {
protected:
    // Balance and prize are stored before the button's first frame, in which it decides whether to
    // show itself. `paid` selects between a prize already won and one that still waits for its
    // race.
    void build(int32_t money, int32_t prize, bool paid = true) {
        h->prefs().setInt("Money", money);
        if (paid)
            saved::setPaidPrize(prize);
        else
            saved::setWaitingPrize(prize);
        World::BuildScope scope(h.world());
        GameObject::create("Ads")->addComponent<AdsManager>();
        auto* go = GameObject::create("DoubleReward");
        go->addComponent<Button>();
        button = go->addComponent<RewardButton>();
        button->rewardText = go->addComponent<Text>();
    }
    testing_support::Harness h;
    RewardButton* button = nullptr;
};

TEST_F(RewardButtonTest, TheAdPaysThePrizeOnceMore) {
    build(1000, 300);
    h.frames(1);
    EXPECT_TRUE(button->gameObject().activeSelf());
    EXPECT_EQ(button->rewardText->text, "Double your prize:\n+$300");
    button->StartAd();  // the ad manager rewards at once through the button
    EXPECT_EQ(h->prefs().getInt("Money"), 1300);
    // The balance grows by 300 only, since the first 300 was paid before; the text names the total
    // of both, 600.
    EXPECT_EQ(button->rewardText->text, "+$600");
    EXPECT_FALSE(button->getComponent<Button>()->interactable);
    // Paid once: neither another reward call nor another visit pays it again.
    button->RewardPlayer();
    AdsManager::Instance->ShowAd(AdType::RewardedMoney);
    EXPECT_EQ(h->prefs().getInt("Money"), 1300);
    EXPECT_EQ(button->rewardText->text, "+$600");
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), 0);
}

TEST_F(RewardButtonTest, NoPrizeHidesTheButtonAndLargeBalancesSaturate) {
    build(5, 0);
    h.frames(1);
    EXPECT_FALSE(button->gameObject().activeSelf());
    // Adding 100 to INT_MAX - 10 would overflow a signed int, which is undefined behaviour in C++,
    // so the balance has to stop at INT_MAX. The text still names twice the prize, 200.
    h->prefs().setInt("Money", INT_MAX - 10);
    saved::setPaidPrize(100);
    button->RewardPlayer();
    EXPECT_EQ(h->prefs().getInt("Money"), INT_MAX);
    EXPECT_EQ(button->rewardText->text, "+$200");
}

// A race card's prize is still to be won (the race may be left or never started): doubling it would pay
// a race nobody drove, as often as a card is opened.
TEST_F(RewardButtonTest, APrizeNotYetWonIsNotDoubled) {
    build(1000, 300, false);
    h.frames(1);
    EXPECT_FALSE(button->gameObject().activeSelf());
    // Called directly although the button is hidden: the refusal must come from the state of the
    // prize, not from the button being out of reach.
    button->RewardPlayer();
    EXPECT_EQ(h->prefs().getInt("Money"), 1000);
    EXPECT_EQ(h->prefs().getInt("FutureMoney"), 300) << "the card's prize waits for its finish";
}

}  // namespace
