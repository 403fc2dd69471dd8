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
#include "scenes/LabelText.h"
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
engine::Text* row(GameObject* parent, const char* name, const char* captionKey, float y) {
    auto* caption = addLabel(parent, std::string(name) + "Caption", "", {0.5f, 0}, {200, 34}, {-110, y}, 22);
    shrinkToFit(translate(caption, captionKey), 14);
    return addLabel(parent, name, "", {0.5f, 0}, {200, 34}, {110, y}, 22);
}
}  // namespace

RacingManager* addRaceHud(PauseUI* hub) {
    auto* race = GameObject::create("RacingManager")->addComponent<RacingManager>();
    GameObject* root = hubRoot(hub);
    // High enough that the checkpoint arrow over the car keeps its tip below the count.
    GameObject* delay =
        addPanel(root, "Countdown", {0.5f, 0.5f}, {200, 160}, {0, -240}, {0.f, 0.f, 0.f, 0.55f});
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
    shrinkToFit(
        translate(addLabel(board, "PlaceCaption", "", {0, 0}, {100, 24}, {60, 18}, 18), "race.hud.place"),
        12);
    race->placeText = addLabel(board, "PlaceText", "", {0, 0}, {120, 44}, {170, 24}, 34);
    race->checkPointText =
        shrinkToFit(addLabel(board, "CheckPointText", "", {0, 0}, {220, 30}, {120, 66}, 22), 14);
    race->passedText = addLabel(board, "PassedText", "", {0, 0}, {220, 28}, {120, 104}, 20);
    race->timerText = addLabel(hud, "TimerText", "", {0.5f, 0}, {220, 48}, {0, 130}, 34);
    return race;
}

FinishUI* addFinishPanel(PauseUI* hub) {
    GameObject* panel = reshape(hub->finishCont.get(), {560, 570}, {"Text", "Action", "Close"});
    // On an object of its own: the panel stays inactive (and its components asleep) until the finish.
    auto* finish = GameObject::create("FinishUI", &hubRoot(hub)->transform())->addComponent<FinishUI>();
    auto* record =
        translate(addLabel(panel, "NewRecord", "", {0.5f, 0}, {300, 30}, {0, 78}, 24), "race.finish.record");
    shrinkToFit(record, 16);
    record->color = {1.f, 0.82f, 0.2f, 1.f};
    finish->recordObject = &record->gameObject();
    finish->placeText = row(panel, "PlaceText", "race.finish.place", 110);
    finish->timerText = row(panel, "TimerText", "race.finish.time", 145);
    finish->bestText = row(panel, "BestText", "race.finish.best", 180);
    finish->racersText = row(panel, "RacersText", "race.finish.racers", 215);
    finish->difficultyText = row(panel, "DifficultyText", "race.finish.difficulty", 250);
    finish->moneyText = row(panel, "MoneyText", "race.finish.reward", 285);

    // The short results table: place, racer, time and what the place pays.
    const float columns[] = {-200, -70, 80, 190};
    const float widths[] = {60, 180, 110, 110};
    auto cell = [&](GameObject* parent, const std::string& name, const std::string& text, int column,
                    float y) {
        return addLabel(parent, name, text, {0.5f, 0}, {widths[column], 28}, {columns[column], y}, 19);
    };
    const std::pair<const char*, const char*> headers[] = {{"Pos", "race.results.pos"},
                                                           {"Racer", "race.results.racer"},
                                                           {"Time", "race.results.time"},
                                                           {"Prize", "race.results.prize"}};
    for (int c = 0; c < 4; ++c) {
        auto* h = cell(panel, std::string("Header") + headers[c].first, "", c, 330);
        shrinkToFit(translate(h, headers[c].second), 12);
        h->color = {0.65f, 0.72f, 0.8f, 1.f};
    }
    for (int k = 0; k < 4; ++k) {
        const float y = 362.f + 30.f * static_cast<float>(k);
        GameObject* line =
            addPanel(panel, "Result" + std::to_string(k), {0.5f, 0}, {500, 28}, {0, y}, {1, 1, 1, 0.04f});
        FinishUI::ResultRow r;
        r.row = line;
        r.place = cell(line, "Place", "", 0, 14);
        r.racer = shrinkToFit(cell(line, "Racer", "", 1, 14), 12);
        r.time = shrinkToFit(cell(line, "Time", "", 2, 14), 12);
        r.prize = cell(line, "Prize", "", 3, 14);
        finish->results.push_back(r);
    }
    // The double-reward offer opens beside the panel (the hub's own container), so nothing here sits
    // under it.
    shrinkToFit(translate(addButton(panel, "Shop", "", {0.5f, 1}, {220, 54}, {-120, -45},
                                    [finish] { finish->Back(); }),
                          "race.finish.shop"),
                14);
    shrinkToFit(translate(addButton(panel, "Back", "", {0.5f, 1}, {220, 54}, {120, -45},
                                    [finish] { finish->BackToFreeMap(); }),
                          "race.finish.back"),
                14);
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
    ui->difficultyText = row(card, "DifficultyText", "race.card.difficulty", 95);
    ui->enemiesCountText = row(card, "EnemiesCountText", "race.card.opponents", 135);
    ui->totalMoneyText = row(card, "TotalMoneyText", "race.card.prize", 175);
    if (engine::Transform* close = card->transform().find("Close"))
        if (auto* rect = close->gameObject().getComponent<engine::UiRect>())
            rect->place({0.5f, 1}, {200, 54}, {115, -50});
    shrinkToFit(
        translate(addButton(card, "Start", "", {0.5f, 1}, {200, 54}, {-115, -50}, [ui] { ui->StartRace(); }),
                  "race.card.start"),
        14);
    return controller;
}

}  // namespace scenes
