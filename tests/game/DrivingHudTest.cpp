/*
 * Checks the driving read-outs in two ways: the label functions are called directly with edge
 * values, and a HUD component is run in a world with a car. The language is shared saved state
 * that changes both number format and units, so the tests set it back to ENG when they finish. In
 * the world test, objects are made inside a build scope, and a frame has to run between a change
 * and the text that shows it.
 */
#include <gtest/gtest.h>

#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/DrivingHud.h"
#include "game/flow/SavedData.h"
#include "game/localization/Tr.h"
#include "tests/support/Harness.h"
#include "vehicle/CarController.h"
#include "vehicle/CarFactory.h"
#include "vehicle/GameController.h"

using namespace engine;

namespace {

TEST(DrivingHudTest, Labels) {
    testing_support::Harness h;  // the speed reads in the saved language
    struct Case {
        float kmh;
        const char* text;
    };
    // The speed is rounded, so 49.6 gives 50; it loses its sign, so -12.2 gives 12; it stops at
    // 9999, and a value that is not a number reads as 0.
    for (const Case c : {Case{0, "0 km/h"}, Case{49.6f, "50 km/h"}, Case{-12.2f, "12 km/h"},
                         Case{1e9f, "9999 km/h"}, Case{std::nanf(""), "0 km/h"}})
        EXPECT_EQ(DrivingHud::speedLabel(c.kmh), c.text) << c.kmh;
    saved::Language.set("RU");
    EXPECT_EQ(DrivingHud::speedLabel(49.6f), "50 км/ч");
    saved::Language.set("ENG");
    struct Money {
        int64_t money;
        const char* text;
    };
    // The last amount is the lowest 32-bit integer: its digits without the sign, 2147483648, need
    // a wider type.
    for (const Money m :
         {Money{0, "$0"}, Money{999, "$999"}, Money{1000, "$1,000"}, Money{1234567, "$1,234,567"},
          Money{-40, "-$40"}, Money{-2147483648LL, "-$2,147,483,648"}})
        EXPECT_EQ(DrivingHud::moneyLabel(m.money), m.text) << m.money;
    // Every screen shows money one way per language: its grouping and where the sign goes.
    struct Format {
        const char* language;
        int64_t money;
        const char* text;
        const char* gain;
    };
    // DE groups with dots and FR with a no-break space, both with the currency last; JP is written
    // as ENG is.
    for (const Format f : {Format{"ENG", 1234567, "$1,234,567", "+$1,234,567"},
                           Format{"DE", 1234567, "1.234.567 $", "+1.234.567 $"},
                           Format{"FR", 2500, "2\u00a0500 $", "+2\u00a0500 $"},
                           Format{"RU", 999, "999 $", "+999 $"}, Format{"JP", 1000, "$1,000", "+$1,000"}}) {
        saved::Language.set(f.language);
        EXPECT_EQ(TavixTranslation::money(f.money), f.text) << f.language;
        EXPECT_EQ(TavixTranslation::moneyGain(f.money), f.gain) << f.language;
        EXPECT_EQ(DrivingHud::moneyLabel(f.money), f.text) << f.language;
    }
    saved::Language.set("ENG");
}

TEST(DrivingHudTest, ShowsThePlayersSpeedAndTheBalanceAsTheyChange) {
    testing_support::Harness h;
    DrivingHud* hud = nullptr;
    GameObject* car = nullptr;
    {
        World::BuildScope scope(h.world());
        auto* go = GameObject::create("Readouts");
        hud = go->addComponent<DrivingHud>();
        hud->speedText = GameObject::create("Speed", &go->transform())->addComponent<Text>();
        hud->moneyText = GameObject::create("Money", &go->transform())->addComponent<Text>();
        car = h->instantiate(vehicle::makeCarPrefab({}), {0, 0.05f, 0}, Quat(1, 0, 0, 0));
    }
    h.frames(1);
    EXPECT_EQ(hud->speedText->text, "0 km/h") << "no player car yet";
    EXPECT_EQ(hud->moneyText->text, "$0");
    vehicle::GameController::get().selectPlayerCar(car->getComponent<vehicle::CarController>());
    // Without gravity the car gains no falling speed during the frame, so 20 m/s is still 20 * 3.6
    // = 72 km/h when read.
    car->getComponent<Rigidbody>()->setUseGravity(false);
    car->getComponent<Rigidbody>()->setVelocity({0, 0, 20});  // 72 km/h ahead
    saved::Money.set(2500);
    h.frames(1);
    EXPECT_EQ(hud->speedText->text, "72 km/h");
    EXPECT_EQ(hud->moneyText->text, "$2,500");
    saved::Language.set("RU");
    h.frames(1);
    EXPECT_EQ(hud->speedText->text, "72 км/ч") << "a language change rewrites the read-outs";
    EXPECT_EQ(hud->moneyText->text, "2\u00a0500 $");
    saved::Language.set("ENG");
}

}  // namespace
