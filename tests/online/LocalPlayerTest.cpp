/*
 * Drives the player's own car and the objects around it through a simulated world, and checks the
 * state that other players would be told about. The fixture tests follow one path: a hit, repair
 * or emote pick changes the player or the emote manager, which holds the change until it is read
 * once, as a tick would read it. Time moves only through the harness, by frames or seconds, so the
 * waits between steps decide what is accepted, regenerated or hidden. The remaining tests build
 * their own small worlds for the health bar, the turning card, the tick string, the pet animator
 * and the session profile.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/components/Animator.h"
#include "engine/components/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/flow/SavedData.h"
#include "game/localization/LanguageManager.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/CustomBillbord.h"
#include "game/online/EmoteBtn.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthBar.h"
#include "game/online/HealthManager.h"
#include "game/online/MP_Player_Animator.h"
#include "game/online/PlayerGameObject.h"
#include "tests/support/Harness.h"
#include "vehicle/CarDamage.h"

using engine::GameObject;

namespace {

class LocalPlayerTest : public ::testing::Test {
protected:
    // The prefab and the presets are assigned before the first frame runs, so they are already in
    // place when the components start.
    void SetUp() override {
        auto* cam = GameObject::create("Camera");
        cam->addComponent<engine::Camera>();
        cam->setTag("MainCamera");
        auto* managers = GameObject::create("Managers");
        managers->addComponent<HealthManager>()->HealthBarPrefab = online::healthBarTemplate();
        emotes = managers->addComponent<EmoteManager>();
        emotes->_emotePresets = online::emotePresets();
        auto* car = GameObject::create("Car");
        damage = car->addComponent<vehicle::CarDamage>();
        player = car->addComponent<PlayerGameObject>();
        h.frames(2);     // start, then the frame the billboard is made in
        h.seconds(0.5);  // clear of the scene's first 0.1 s, when the last hit time (0) still counts
    }

    // What the next tick would carry for health, and the flag cleared.
    std::string takeHealth() { return player->PlayerHealthChange() ? player->GetHealthString() : ""; }

    // GameObject::create takes no world argument, so the harness must exist before SetUp makes
    // anything. The raw pointers below refer to components living in its world and own nothing.
    testing_support::Harness h;
    PlayerGameObject* player = nullptr;
    vehicle::CarDamage* damage = nullptr;
    EmoteManager* emotes = nullptr;
};

// Reading the health also clears the change flag, so each expectation covers only what happened
// since the previous read. The waits matter: 0.05 s after a hit the next one is dropped, 0.2 s
// further on one is accepted again, and 0.4 s after the fatal hit the player is back at full
// health.
TEST_F(LocalPlayerTest, HitsDeathAndRespawnAsTheTicksCarryThem) {
    ASSERT_TRUE(player->healthBar);
    ASSERT_TRUE(player->billboard);
    EXPECT_FLOAT_EQ(player->healthBar->hideDelaySec, 4.f);  // the own car's bar stays up longer

    player->TakeDamage(95);
    EXPECT_EQ(takeHealth(), "5 100");
    h.seconds(0.05);
    player->TakeDamage(10);  // 50 ms after the last accepted hit: ignored
    EXPECT_EQ(takeHealth(), "");
    h.seconds(0.2);
    player->TakeDamage(25);  // from 5 to -20: dying
    EXPECT_EQ(takeHealth(), "-20 100");
    EXPECT_TRUE(player->IsDying());
    player->TakeDamage(5);  // hits are ignored while dying
    EXPECT_EQ(takeHealth(), "");
    h.seconds(0.4);
    EXPECT_FALSE(player->IsDying());
    EXPECT_EQ(takeHealth(), "100 100");
    // Back with a repaired car, which the others are told about.
    EXPECT_TRUE(player->PlayerRestored());
    // Reading the restored flag takes it, so one respawn is reported once.
    EXPECT_FALSE(player->PlayerRestored());
    h.seconds(2.0);
    player->TakeDamage(1);
    EXPECT_EQ(takeHealth(), "99 100");
}

// The start value makes the last step overshoot: 65 - 10 = 55, and five steps of 10 would give
// 105. The checks fall at 5.5, 6.5 and 10.5 s after the hit, midway between steps, so a small
// timing shift does not change the outcome.
TEST_F(LocalPlayerTest, RegenerationSteps10PerSecondAfter5Seconds) {
    player->Health = 65;
    player->TakeDamage(10);
    EXPECT_EQ(takeHealth(), "55 100");
    h.seconds(5.5);
    EXPECT_EQ(player->Health, 55);
    h.seconds(1.0);
    EXPECT_EQ(takeHealth(), "65 100");
    h.seconds(4.0);
    EXPECT_EQ(player->Health, 100);  // the fifth step clamps 105 to 100
    EXPECT_EQ(takeHealth(), "100 100");
    // A new hit restarts the wait.
    player->TakeDamage(30);
    // Just short of the 5 s wait, so health is still 100 - 30 = 70.
    h.seconds(4.9);
    EXPECT_EQ(player->Health, 70);
}

TEST_F(LocalPlayerTest, TheDamageControllersHitsAndRepairBecomeHealth) {
    damage->ApplyDamage(12.3f, player->transform().position(), {0, 0, 1});
    // Health is whole: a hit of 12.3 leaves 87, not 88, so the fraction counts against the player.
    EXPECT_EQ(player->Health, 87);
    EXPECT_EQ(takeHealth(), "87 100");
    damage->Restore();
    EXPECT_EQ(player->Health, 100);
    EXPECT_EQ(takeHealth(), "100 100");
    EXPECT_TRUE(player->PlayerRestored());
}

// Sending and showing differ here. The second pick replaces the first as the value to send, and
// reading it resets it to 0, yet both picks get a badge over the car.
TEST_F(LocalPlayerTest, EmotesShowOverTheCarAndGoOutOnce) {
    emotes->ShowEmoteScreen();
    emotes->PickEmoteWithID(2);
    emotes->PickEmoteWithID(4);  // two picks between ticks: only the second is sent
    EXPECT_FALSE(emotes->IsOpen());
    EXPECT_EQ(emotes->GetPlayerEmote(), 4);
    EXPECT_EQ(emotes->GetPlayerEmote(), 0);
    h.frames(1);
    auto shown = [&] {
        int n = 0;
        // Badges are recognised by their name prefix. One already marked for destruction may still
        // be among the children, so it is not counted.
        for (engine::Transform* c : player->transform().children())
            if (c->gameObject().name().rfind("Emote ", 0) == 0 && !c->gameObject().isDestroying()) ++n;
        return n;
    };
    EXPECT_EQ(shown(), 2);
    // The last child is the badge added most recently.
    engine::Transform* e = player->transform().children().back();
    EXPECT_NEAR(e->position().y - player->transform().position().y, 2.85f, 1e-4);
    EXPECT_NEAR(e->localScale().x, 1.2f, 1e-5);
    h.seconds(5.1);
    EXPECT_EQ(shown(), 0);

    // Unknown IDs: beyond the end the first preset, negative none.
    EXPECT_EQ(emotes->GetEmotePresetByID(99), &emotes->_emotePresets.front());
    EXPECT_EQ(emotes->GetEmotePresetByID(-3), nullptr);
    EXPECT_TRUE(h.loggedError("No emote -3"));
}

// A badge over the car while the player picks another language shows the word in the new one.
TEST_F(LocalPlayerTest, AShownEmoteTakesANewLanguageAtOnce) {
    auto* languages = GameObject::create("Languages")->addComponent<TavixTranslation::LanguageManager>();
    h.frames(1);
    emotes->PickEmoteWithID(1);
    h.frames(1);
    engine::Transform* badge = player->transform().children().back();
    ASSERT_EQ(badge->gameObject().name(), "Emote Hi!");
    engine::Transform* word = badge->find("Word");
    ASSERT_TRUE(word && word->gameObject().getComponent<engine::Text>());
    // The same Text is read after each language change, so the badge on screen has to be updated
    // in place; a rebuilt badge would not satisfy this.
    const engine::Text* text = word->gameObject().getComponent<engine::Text>();
    EXPECT_EQ(text->text, "Hi!");
    languages->ChangeLanguage("DE");
    EXPECT_EQ(text->text, "Hallo!");
    languages->ChangeLanguage("ENG");
    EXPECT_EQ(text->text, "Hi!");
}

TEST_F(LocalPlayerTest, TheKeyAndTheButtonsOpenAndPickEmotes) {
    auto* panel = GameObject::create("Panel");
    emotes->_emoteContainer = panel;
    panel->setActive(false);
    h.tap(engine::Key::T);
    EXPECT_TRUE(emotes->IsOpen());
    h.tap(engine::Key::T);
    EXPECT_FALSE(emotes->IsOpen());

    auto* btn = GameObject::create("Emote5")->addComponent<EmoteBtn>();
    btn->emoteID = 5;
    auto* show = GameObject::create("ShowEmotes")->addComponent<ShowEmotesBtn>();
    h.frames(1);
    show->OnClick_ShowEmotes();
    EXPECT_TRUE(emotes->IsOpen());
    btn->OnClick_SelectEmote();
    EXPECT_FALSE(emotes->IsOpen());
    // Reads the field directly instead of through GetPlayerEmote, which would reset it.
    EXPECT_EQ(emotes->playerEmote, 5);
}

TEST(HealthBarTest, FillNumberAndHideDelays) {
    testing_support::Harness h;
    auto* go = h->instantiate(online::healthBarTemplate());
    auto* bar = go->getComponent<HealthBar>();
    h.frames(1);
    struct Case {
        int health, max;
        float fill;
        const char* text;
        double hidesAfter;
    };
    // A bar at exactly full health hides after 2.0 / 1.5, about 1.33 s, and the others after 2 s.
    // The fill is limited to 0..1 while the number shows the raw value, so -20 gives an empty bar
    // labelled -20.
    const Case cases[] = {
        {150, 100, 1.f, "150", 2.0},  // full fill, not equal to max: the long delay
        {100, 100, 1.f, "100", 2.0 / 1.5},
        {40, 100, 0.4f, "40", 2.0},
        {-20, 100, 0.f, "-20", 2.0},
    };
    for (const Case& c : cases) {
        bar->SetHealth(c.health, c.max);
        EXPECT_NEAR(bar->_heatlhBar->fillAmount, c.fill, 1e-6) << c.text;
        EXPECT_EQ(bar->_healthT->text, c.text);
        EXPECT_TRUE(bar->container->activeSelf()) << c.text;
        // Looks 0.05 s before and 0.05 s after the expected moment. Each case ends with the bar
        // hidden, so the next SetHealth has to bring it back.
        h.seconds(c.hidesAfter - 0.05);
        EXPECT_TRUE(bar->container->activeSelf()) << c.text;
        h.seconds(0.1);
        EXPECT_FALSE(bar->container->activeSelf()) << c.text;
    }
    // A new value while shown restarts the delay.
    bar->SetHealth(50, 100);
    // By the check, 3 s have passed since the first value but only 1.5 s since the second; 0.6 s
    // more makes 2.1 s and passes the 2 s delay.
    h.seconds(1.5);
    bar->SetHealth(60, 100);
    h.seconds(1.5);
    EXPECT_TRUE(bar->container->activeSelf());
    h.seconds(0.6);
    EXPECT_FALSE(bar->container->activeSelf());
}

TEST(CustomBillbordTest, TurnsTowardItsTargetEverySoManyFrames) {
    struct Case {
        int quality, base;
        int turnsEvery;
    };
    for (const Case c : {Case{2, 3, 1}, Case{1, 3, 10}, Case{2, 10, 5}}) {
        testing_support::Harness h;
        h->quality().setLevel(c.quality);
        auto* target = GameObject::create("Target");
        target->transform().setPosition({10, 0, 0});
        auto* b = GameObject::create("Card")->addComponent<CustomBillbord>();
        h.frames(1);
        b->SetTarget(&target->transform());
        b->SetNewBaseSkipFrame(c.base);
        // Both inputs count: base 3 gives 1 at level 2 but 10 at level 1, and base 10 at level 2
        // gives 5. The level is therefore set before the base.
        EXPECT_EQ(b->framesToSkip, c.turnsEvery) << c.quality << "/" << c.base;
        // Within one period it turns once to face the target, then holds until the next.
        h.frames(c.turnsEvery);
        EXPECT_NEAR(b->transform().forward().x, 1.f, 1e-4);
        target->transform().setPosition({-10, 0, 0});
        // The target jumps to the opposite side, so forward.x turns negative on the next turn. The
        // cap of 50 frames lets a card that never turns fail the upper bound instead of looping
        // forever.
        int frames = 0;
        while (b->transform().forward().x > 0 && frames < 50) h.frames(1), ++frames;
        EXPECT_GE(frames, 1);
        EXPECT_LE(frames, c.turnsEvery);
    }
}

}  // namespace

namespace {

TEST(TickActionsTest, EmoteThenHealthInTheTickString) {
    testing_support::Harness h;
    auto* go = GameObject::create("Online");
    auto* session = go->addComponent<CoolMultiplayerManager>();
    auto* emotes = go->addComponent<EmoteManager>();
    auto* car = GameObject::create("Car");
    car->transform().setPosition({123.456f, -2.5f, 67.891f});
    car->transform().setRotation(engine::Transform::fromEuler({0, 90, 0}));
    auto* player = car->addComponent<PlayerGameObject>();
    // Moves past the first 0.1 s, in which the hit below would be ignored.
    h.seconds(0.5);
    session->selfTickCounter = 37;
    emotes->PickEmoteWithID(3);
    player->TakeDamage(20);
    const std::string tick = session->GenerateSingleTickData();
    // Position and angle are sent in hundredths with the rest cut off: 123.456 becomes 12345, -2.5
    // becomes -250 and 90 degrees becomes 9000. After the & come the actions joined by *: the
    // picked emote 3, then the health 100 - 20 = 80 of 100.
    EXPECT_EQ(tick, "37|12345|-250|6789|9000_&2|3*4|80 100");
    // The cut position comes from the first string, so it fits only while both prefixes have the
    // same length; a counter gaining a digit between the calls would shift it.
    EXPECT_EQ(session->GenerateSingleTickData().substr(tick.find('&')), "&");  // both were taken
}

TEST(PlayerAnimatorTest, StateFromMovementEveryThirdFrame) {
    testing_support::Harness h;
    auto* pet = GameObject::create("Pet");
    auto* animator = pet->addComponent<engine::Animator>();
    auto* a = pet->addComponent<MP_Player_Animator>();
    // Fixes the phase of the frame skipping, so that every third frame below is one that evaluates
    // the movement.
    a->skipped = 0;
    a->animator = animator;
    struct Case {
        engine::Vec3 move;
        int state;
    };
    // A drift of 0.05 still counts as standing, a move of 1 along the ground gives state 1, and a
    // rise of 0.5 gives state 2 despite its sideways part.
    for (const Case c : {Case{{0.05f, 0, 0}, 0}, Case{{1, 0, 0}, 1}, Case{{0.1f, 0.5f, 0}, 2}}) {
        h.frames(3);  // evaluated on the third frame: the movement so far counts from here
        pet->transform().translate(c.move);
        h.frames(3);
        EXPECT_EQ(animator->getInteger("State"), c.state) << c.move.x << "," << c.move.y;
    }
}

TEST(PlayerProfileTest, SkinAndPetChangesGoIntoTheSessionProfile) {
    testing_support::Harness h;
    auto* session = GameObject::create("Online")->addComponent<CoolMultiplayerManager>();
    auto* player = GameObject::create("Car")->addComponent<PlayerGameObject>();
    h.frames(1);
    saved::PlayerSkin.set(4);
    saved::PlayerPet.set(2);
    // SetSkin carries the saved pet as well as the skin, so both values are saved before the call.
    player->SetSkin();
    EXPECT_EQ(session->userProfile->skinID, 4);
    EXPECT_EQ(session->userProfile->petID, 2);
    saved::PlayerPet.set(-1);
    player->RemovePet();
    EXPECT_EQ(session->userProfile->petID, -1);
}

}  // namespace
