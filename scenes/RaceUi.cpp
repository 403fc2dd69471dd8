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
#include "game/events/StartTimer.h"
#include "game/flow/PauseUI.h"
#include "game/settings/EscapePanel.h"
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
        addPanel(root, "Countdown", {0.5f, 0.5f}, {200, 160}, {0, -215}, {0.f, 0.f, 0.f, 0.55f});
    race->delayText = addLabel(delay, "DelayText", "5", {0.5f, 0.5f}, {180, 140}, {0, 0}, 96);
    race->delayObject = delay;
    delay->setActive(false);
    // The freeze of the last four seconds of the count, showing its 3-2-1 in the same number.
    auto* hold = GameObject::create("StartTimer", &root->transform());
    hold->setActive(false);
    hold->addComponent<StartTimer>()->timerText = race->delayText;
    race->startHold = hold;
    GameObject* hud = hub->racingTexts ? hub->racingTexts.get() : root;
    // Top left under the back button: place and progress; the clock top centre under the gravity bar.
    GameObject* board =
        addPanel(hud, "RaceBoard", {0, 0}, {240, 132}, {135, 236}, {0.05f, 0.07f, 0.1f, 0.55f});
    addLabel(board, "PlaceCaption", "Place", {0, 0}, {100, 24}, {60, 18}, 18);
    race->placeText = addLabel(board, "PlaceText", "", {0, 0}, {120, 44}, {170, 24}, 34);
    race->checkPointText = addLabel(board, "CheckPointText", "", {0, 0}, {220, 30}, {120, 66}, 22);
    race->passedText = addLabel(board, "PassedText", "", {0, 0}, {220, 28}, {120, 104}, 20);
    race->timerText = addLabel(hud, "TimerText", "", {0.5f, 0}, {220, 48}, {0, 130}, 34);
    return race;
}

FinishUI* addFinishPanel(PauseUI* hub) {
    GameObject* panel = reshape(hub->finishCont.get(), {560, 570}, {"Text", "Action", "Close"});
    // On an object of its own: the panel stays inactive (and its components asleep) until the finish.
    auto* finish = GameObject::create("FinishUI", &hubRoot(hub)->transform())->addComponent<FinishUI>();
    auto* record = addLabel(panel, "NewRecord", "New record!", {0.5f, 0}, {300, 30}, {0, 78}, 24);
    record->color = {1.f, 0.82f, 0.2f, 1.f};
    finish->recordObject = &record->gameObject();
    finish->placeText = row(panel, "PlaceText", "Place", 110);
    finish->timerText = row(panel, "TimerText", "Time", 145);
    finish->bestText = row(panel, "BestText", "Best", 180);
    finish->racersText = row(panel, "RacersText", "Racers", 215);
    finish->difficultyText = row(panel, "DifficultyText", "Difficulty", 250);
    finish->moneyText = row(panel, "MoneyText", "Reward", 285);

    // The short results table: place, racer, time and what the place pays.
    const float columns[] = {-200, -70, 80, 190};
    const float widths[] = {60, 180, 110, 110};
    auto cell = [&](GameObject* parent, const std::string& name, const std::string& text, int column,
                    float y) {
        return addLabel(parent, name, text, {0.5f, 0}, {widths[column], 28}, {columns[column], y}, 19);
    };
    const char* headers[] = {"Pos", "Racer", "Time", "Prize"};
    for (int c = 0; c < 4; ++c) {
        auto* h = cell(panel, std::string("Header") + headers[c], headers[c], c, 330);
        h->color = {0.65f, 0.72f, 0.8f, 1.f};
    }
    for (int k = 0; k < 4; ++k) {
        const float y = 362.f + 30.f * static_cast<float>(k);
        GameObject* line =
            addPanel(panel, "Result" + std::to_string(k), {0.5f, 0}, {500, 28}, {0, y}, {1, 1, 1, 0.04f});
        FinishUI::ResultRow r;
        r.row = line;
        r.place = cell(line, "Place", "", 0, 14);
        r.racer = cell(line, "Racer", "", 1, 14);
        r.time = cell(line, "Time", "", 2, 14);
        r.prize = cell(line, "Prize", "", 3, 14);
        finish->results.push_back(r);
    }
    // The double-reward offer opens beside the panel (the hub's own container), so nothing here sits
    // under it.
    addButton(panel, "Shop", "Car shop", {0.5f, 1}, {220, 54}, {-120, -45}, [finish] { finish->Back(); });
    addButton(panel, "Back", "Back to the city", {0.5f, 1}, {220, 54}, {120, -45},
              [finish] { finish->BackToFreeMap(); });
    EscapePanel::on(panel, "Back");  // its Close is hidden: Escape takes the way back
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
