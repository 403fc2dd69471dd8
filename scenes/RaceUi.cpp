#include "scenes/RaceUi.h"

#include <string>

#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/FinishUI.h"
#include "game/events/Race.h"
#include "game/events/RaceUI.h"
#include "game/events/RacesController.h"
#include "game/events/RacingManager.h"
#include "game/flow/PauseUI.h"
#include "scenes/SceneKit.h"

namespace scenes {

using engine::GameObject;
using engine::Vec2;

namespace {
GameObject* hubRoot(PauseUI* hub) {
    engine::Transform* parent = hub->transform().parent();
    return parent ? &parent->gameObject() : &hub->gameObject();
}

// Grows a hub panel to `size` and hides the hub's own buttons named in `hideChildren`.
GameObject* reshape(engine::UiContainer* panel, Vec2 size, std::initializer_list<const char*> hideChildren) {
    GameObject* go = &panel->gameObject();
    if (auto* rect = go->getComponent<engine::UiRect>()) rect->place({0.5f, 0.5f}, size);
    for (const char* name : hideChildren)
        if (engine::Transform* t = go->transform().find(name)) t->gameObject().setActive(false);
    return go;
}

// A caption on the left and a value text on the right of one row.
engine::Text* row(GameObject* parent, const char* name, const char* caption, float y) {
    addLabel(parent, std::string(name) + "Caption", caption, {0.5f, 0}, {200, 34}, {-110, y}, 22);
    return addLabel(parent, name, "", {0.5f, 0}, {200, 34}, {110, y}, 22);
}
}  // namespace

RacingManager* addRaceHud(PauseUI* hub) {
    auto* race = GameObject::create("RacingManager")->addComponent<RacingManager>();
    GameObject* root = hubRoot(hub);
    GameObject* delay =
        addPanel(root, "Countdown", {0.5f, 0.5f}, {200, 160}, {0, -60}, {0.f, 0.f, 0.f, 0.55f});
    race->delayText = addLabel(delay, "DelayText", "5", {0.5f, 0.5f}, {180, 140}, {0, 0}, 96);
    race->delayObject = delay;
    delay->setActive(false);
    GameObject* hud = hub->racingTexts ? hub->racingTexts.get() : root;
    race->placeText = addLabel(hud, "PlaceText", "", {0, 0}, {160, 44}, {100, 40}, 32);
    race->timerText = addLabel(hud, "TimerText", "", {0.5f, 0}, {200, 44}, {0, 130}, 30);
    race->passedText = addLabel(hud, "PassedText", "", {0, 0}, {160, 40}, {100, 84}, 24);
    return race;
}

FinishUI* addFinishPanel(PauseUI* hub) {
    GameObject* panel = reshape(hub->finishCont.get(), {520, 440}, {"Text", "Action", "Close"});
    // On an object of its own: the panel stays inactive (and its components asleep) until the finish.
    auto* finish = GameObject::create("FinishUI", &hubRoot(hub)->transform())->addComponent<FinishUI>();
    finish->timerText = row(panel, "TimerText", "Time", 90);
    finish->placeText = row(panel, "PlaceText", "Place", 130);
    finish->racersText = row(panel, "RacersText", "Racers", 170);
    finish->difficultyText = row(panel, "DifficultyText", "Difficulty", 210);
    finish->moneyText = row(panel, "MoneyText", "Reward", 250);
    addButton(panel, "Reward", "Double reward", {0.5f, 1}, {220, 54}, {-120, -50},
              [finish] { finish->RewardPlayer(); });
    addButton(panel, "Back", "Back to the city", {0.5f, 1}, {220, 54}, {120, -50},
              [finish] { finish->BackToFreeMap(); });
    return finish;
}

RacesController* addRaceSelection(PauseUI* hub, const std::vector<RaceEntry>& races, int incomeCF) {
    auto* list = GameObject::create("Races");
    auto* controller = list->addComponent<RacesController>();
    controller->incomeCF = incomeCF;
    for (size_t i = 0; i < races.size(); ++i) {
        auto* r = GameObject::create("Race_" + std::to_string(i), &list->transform())->addComponent<Race>();
        r->difficulty = races[i].difficulty;
        r->enemiesCount = races[i].enemiesCount;
        controller->races.emplace_back(r);
    }
    GameObject* card = reshape(hub->raceCont.get(), {520, 340}, {"Text"});
    // Awake before the card is first opened, so the first selection can fill it.
    auto* ui = GameObject::create("RaceUI", &hubRoot(hub)->transform())->addComponent<RaceUI>();
    ui->difficultyText = row(card, "DifficultyText", "Difficulty", 95);
    ui->enemiesCountText = row(card, "EnemiesCountText", "Opponents", 135);
    ui->totalMoneyText = row(card, "TotalMoneyText", "Prize", 175);
    if (engine::Transform* close = card->transform().find("Close"))
        if (auto* rect = close->gameObject().getComponent<engine::UiRect>())
            rect->place({0.5f, 1}, {200, 54}, {115, -50});
    addButton(card, "Start", "Start", {0.5f, 1}, {200, 54}, {-115, -50}, [ui] { ui->StartRace(); });
    return controller;
}

}  // namespace scenes
