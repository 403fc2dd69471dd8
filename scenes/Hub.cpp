#include "scenes/Hub.h"

#include <string>
#include <string_view>
#include <utility>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "game/events/FinishUI.h"
#include "game/events/RecordMainMenu.h"
#include "game/flow/DrivingHud.h"
#include "game/flow/PauseUI.h"
#include "game/localization/DoNotTranslate.h"
#include "game/localization/LiveText.h"
#include "game/services/AdsManager.h"
#include "game/settings/AppFocus.h"
#include "game/settings/EscapePanel.h"
#include "game/settings/GlobalVolumeManager.h"
#include "game/shop/RewardButton.h"
#include "game/world/DayNight.h"
#include "scenes/SceneKit.h"
#include "scenes/SettingsPage.h"
#include "vehicle/CarController.h"
#include "vehicle/CarDamage.h"
#include "vehicle/GameController.h"

namespace scenes {

using engine::GameObject;
using engine::UiContainer;
using engine::Vec2;

namespace {
const engine::Color kPage{0.06f, 0.08f, 0.11f, 1.f};

// A hidden panel with a container, centred at `anchor`.
UiContainer* panel(GameObject* parent, const char* name, Vec2 anchor, Vec2 size, Vec2 offset = {0, 0},
                   engine::Color color = kPage) {
    GameObject* p = addPanel(parent, name, anchor, size, offset, color);
    auto* c = p->addComponent<UiContainer>();
    c->startVisible = false;
    return c;
}

GameObject* go(UiContainer* c) {
    return &c->gameObject();
}

// A label whose text is the record `key`.
engine::Text* label(GameObject* parent, const std::string& name, std::string_view key, Vec2 anchor, Vec2 size,
                    Vec2 offset, float fontSize) {
    return translate(addLabel(parent, name, "", anchor, size, offset, fontSize), key);
}

engine::Button* button(GameObject* parent, const std::string& name, std::string_view key, Vec2 anchor,
                       Vec2 size, Vec2 offset, std::function<void()> onClick) {
    return translate(addButton(parent, name, "", anchor, size, offset, std::move(onClick)), key);
}

// An offer: a title, a line of text, an action and a close button (records named by keys; an empty
// text key leaves the line for the finish to fill).
UiContainer* offer(GameObject* root, const char* name, const char* title, const char* text,
                   const char* action, std::function<void()> onAction, std::function<void()> onClose) {
    // Opaque like the pages: the HUD's hints and the scene behind would show through its lines.
    UiContainer* c = panel(root, name, {0.5f, 0.5f}, {520, 260}, {0, 0}, kPage);
    label(go(c), "Title", title, {0.5f, 0}, {480, 50}, {0, 40}, 34);
    engine::Text* line = addLabel(go(c), "Text", "", {0.5f, 0}, {480, 70}, {0, 105}, 20);
    if (*text) translate(line, text);
    // Decided before the action is moved into its button: a moved-from function reads as empty.
    // Wide enough for "Zurück in die Stadt" on one line at nearly its full size.
    const float closeX = onAction ? 125.f : 0.f;
    if (onAction) button(go(c), "Action", action, {0.5f, 1}, {230, 54}, {-125, -50}, std::move(onAction));
    button(go(c), "Close", "hub.close", {0.5f, 1}, {230, 54}, {closeX, -50}, std::move(onClose));
    return c;
}
}  // namespace

PauseUI* addHub(const HubOptions& options) {
    auto* canvas = addCanvas("Hub");
    canvas->sortOrder = 10;
    GameObject* root = &canvas->gameObject();
    // The ad manager lives for the whole run; a hub scene started directly (--scene) makes the first one.
    auto* ads = GameObject::create("Ads");
    ads->addComponent<AdsManager>();
    ads->addComponent<AppFocus>();
    root->addComponent<GlobalVolumeManager>();

    auto* hubGo = GameObject::create("PauseUI", &root->transform());
    auto* hub = hubGo->addComponent<PauseUI>();
    hub->isRacing = options.isRacing;
    hub->isDrift = options.isDrift;

    // In-game controls and HUD.
    auto* inGame = GameObject::create("InGame", &root->transform());
    inGame->addComponent<engine::UiRect>();
    hub->inGameCont = inGame->addComponent<UiContainer>();
    auto* pauseBtn =
        addButton(inGame, "PauseButton", "II", {1, 0}, {64, 64}, {-50, 50}, [hub] { hub->Pause(); });
    hub->pauseButton = &pauseBtn->gameObject();
    pauseBtn->gameObject().addComponent<TavixTranslation::DoNotTranslate>();  // the pause sign, not a word
    // The row's widths leave each language's longest word ("Reparieren", "Gündüz/Gece") at about the
    // size of its neighbours, and its left end clear of the day/night countdown in a 1024-wide window.
    button(inGame, "SlowMoButton", "hub.slowmo", {1, 0}, {110, 48}, {-145, 50}, [hub] { hub->SlowMo(); });
    button(inGame, "RepairButton", "hub.repair", {1, 0}, {135, 48}, {-275.5f, 50}, [] {
        auto* gc = vehicle::GameController::Instance.get();
        if (!gc || !gc->playerCar) return;
        if (auto* damage = gc->playerCar->getComponent<vehicle::CarDamage>()) damage->RestoreCar();
    });
    // Shown by the day and night cycle in a scene that has one.
    auto* dayNight = button(inGame, "DayNightButton", "hub.daynight", {1, 0}, {155, 48}, {-428.5f, 50}, [] {
        if (DayNight::Instance) DayNight::Instance->SwitchDayNight();
    });
    if (auto* label = dayNight->gameObject().getComponentInChildren<engine::Text>(true)) {
        label->bestFit = true;  // one line in the button
        label->minSize = 12;
        label->maxSize = 20;
    }
    dayNight->gameObject().setActive(false);
    hub->dayNightButton = &dayNight->gameObject();
    // Speed and money at the bottom, above the banner and between the pedals; the top right stays free
    // for the map.
    auto* readouts =
        addPanel(inGame, "Readouts", {0.5f, 1}, {300, 56}, {0, -112}, {0.05f, 0.07f, 0.1f, 0.6f});
    auto* hud = readouts->addComponent<DrivingHud>();
    hud->speedText =
        addLabel(readouts, "Speed", DrivingHud::speedLabel(0), {0, 0.5f}, {150, 46}, {80, 0}, 26);
    fitToBox(hud->speedText.get());
    hud->moneyText =
        addLabel(readouts, "Money", DrivingHud::moneyLabel(0), {1, 0.5f}, {140, 46}, {-75, 0}, 26);
    fitToBox(hud->moneyText.get());
    hud->moneyText->color = {0.55f, 0.95f, 0.55f, 1};
    auto* racing = GameObject::create("RacingTexts", &inGame->transform());
    racing->addComponent<engine::UiRect>();
    hub->racingTexts = racing;

    // Pause menu with its help and settings pages.
    UiContainer* pause = panel(root, "PauseMenu", {0.5f, 0.5f}, kPauseMenuSize, {0, kMenuLift});
    hub->pauseCont = pause;
    label(go(pause), "Title", "hub.pause.title", {0.5f, 0}, {380, 60}, {0, 50}, 42);
    struct Item {
        const char* name;
        const char* label;
        std::function<void()> action;
    };
    const Item items[] = {
        {"Resume", "hub.pause.resume", [hub] { hub->Pause(); }},
        {"Help", "hub.pause.help", [hub] { hub->ShowHelp(); }},
        {"Settings", "hub.pause.settings", [hub] { hub->settingsCont->show(); }},
        {"Shop", "hub.pause.shop", [hub] { hub->OpenShopTunintScene(0); }},
        {"Tuning", "hub.pause.tuning", [hub] { hub->OpenShopTunintScene(1); }},
        {"City", "hub.back", [hub] { hub->BackToMenu(); }},
    };
    float y = 120;
    for (const Item& it : items) {
        button(go(pause), it.name, it.label, {0.5f, 0}, {300, 54}, {0, y}, it.action);
        y += 64;
    }
    // Gravity belongs with the menu's other choices: its value, a slider and the low-gravity preset.
    auto* gravityRow = GameObject::create("Gravity", &go(pause)->transform());
    gravityRow->addComponent<engine::UiRect>()->place({0.5f, 0}, {360, 80}, {0, y + 44});
    label(gravityRow, "Label", "hub.gravity", {0, 0}, {200, 30}, {100, 15}, 20)->alignment =
        engine::TextAnchor::Left;
    hub->gravityText = addLabel(gravityRow, "Value", "-10", {1, 0}, {70, 30}, {-35, 15}, 20);
    TavixTranslation::LiveText::attach(
        *hub->gravityText, [hub = engine::Ref<PauseUI>(hub)] { return hub ? hub->gravityLabel() : "-10"; });
    auto* gravity = addSlider(gravityRow, "Slider", {0, 1}, {210, 24}, {105, -20});
    gravity->minValue = -20.f;
    gravity->maxValue = 0.f;
    gravity->setValueWithoutNotify(-10.f);
    gravity->onValueChanged.addListener([hub](float g) { hub->ChangeGravity(g); });
    hub->slider = gravity;
    button(gravityRow, "Moon", "hub.gravity.low", {1, 1}, {130, 36}, {-65, -20},
           [hub] { hub->CheckGravity(); });

    // The pages open over the menu: opaque, so its buttons do not show through them.
    // Wide enough that each line of the help reads as one line (a wrapped line split "Space:" from its
    // key and broke Japanese words), and still inside a 1024-wide window.
    UiContainer* help = panel(root, "Help", {0.5f, 0.5f}, {800, 420}, {0, 0}, kPage);
    hub->questionCont = help;
    label(go(help), "Title", "hub.help.title", {0.5f, 0}, {760, 50}, {0, 40}, 34);
    hub->pcQuestionText =
        &label(go(help), "PcText", "hub.help.keyboard", {0.5f, 0}, {760, 200}, {0, 170}, 22)->gameObject();
    hub->mobileQuestionText =
        &label(go(help), "MobileText", "hub.help.touch", {0.5f, 0}, {760, 200}, {0, 170}, 22)->gameObject();
    button(go(help), "Close", "hub.close", {0.5f, 1}, {200, 54}, {0, -50},
           [hub] { hub->questionCont->hide(); });
    // Tall enough that the language row keeps clear of the close button, short enough to end above the
    // banner.
    UiContainer* settings = panel(root, "Settings", {0.5f, 0.5f}, {640, 600}, {0, kMenuLift}, kPage);
    hub->settingsCont = settings;
    label(go(settings), "Title", "hub.settings.title", {0.5f, 0}, {600, 50}, {0, 40}, 34);
    addSettingsPage(go(settings));
    button(go(settings), "Close", "hub.close", {0.5f, 1}, {200, 54}, {0, -45},
           [hub] { hub->settingsCont->hide(); });

    // Offers of the city's points.
    hub->raceCont = offer(root, "RaceOffer", "hub.race.title", "hub.race.text", nullptr, nullptr,
                          [hub] { hub->HideRaceCont(); });
    hub->slowMoCont = panel(root, "SlowMoHint", {0.5f, 0}, {420, 50}, {0, 120}, {0.f, 0.f, 0.f, 0.5f});
    label(go(hub->slowMoCont.get()), "Text", "hub.slowmo.hint", {0.5f, 0.5f}, {400, 40}, {0, 0}, 20);
    hub->miniDriftCont = offer(
        root, "DriftOffer", "hub.drift.title", "hub.drift.text", "hub.start",
        [hub] { hub->StartDriftScene(); }, [hub] { hub->HideMiniDriftCont(); });
    hub->miniDestructiveCont = offer(
        root, "DestructionOffer", "hub.destruction.title", "hub.destruction.text", "hub.start",
        [hub] { hub->StartDestructiveScene(); }, [hub] { hub->HideMiniDestructiveCont(); });
    hub->tuningCont = offer(
        root, "TuningOffer", "hub.tuning.title", "hub.tuning.text", "hub.enter",
        [hub] { hub->OpenShopTunintScene(1); }, [hub] { hub->HideTuningCont(); });
    hub->shopCont = offer(
        root, "ShopOffer", "hub.shop.title", "hub.shop.text", "hub.enter",
        [hub] { hub->OpenShopTunintScene(0); }, [hub] { hub->HideShopCont(); });

    // Finish, reward and fade.
    hub->finishCont = offer(
        root, "Finish", "hub.finish.title", "", "hub.back", [hub] { hub->BackToMenu(); },
        [hub] { hub->BackToMenu(); });
    hub->driftCont = offer(
        root, "DriftFinish", "hub.finish.timeup", "", "hub.back", [hub] { hub->BackToMenu(); },
        [hub] { hub->BackToMenu(); });
    // In the right margin beside the centred result panels (at most 560 wide), which leaves 200 on
    // each side even in a 4:3 window: never over their rows or buttons.
    UiContainer* reward = panel(root, "DoubleReward", {1, 0.5f}, {190, 120}, {-100, 0}, kPage);
    button(go(reward), "Double", "hub.reward.double", {0.5f, 0.5f}, {170, 96}, {0, 0}, [] {
        if (FinishUI::Instance) FinishUI::Instance->RewardPlayer();
    });
    hub->doubleRewardCont = reward;
    UiContainer* fade = panel(root, "Fade", {0.5f, 0.5f}, {4000, 4000}, {0, 0}, {0, 0, 0, 1});
    hub->fadeCont = fade;
    if (options.isRacing) {
        auto* back = button(root, "BackButton", "hub.backShort", {0, 0}, {110, 50}, {70, 130},
                            [hub] { hub->BackToMenu(); });
        hub->backButton = &back->gameObject();
    }
    // Escape closes the topmost panel as its own button would; in an event scene a double tap goes back.
    for (UiContainer* c :
         {help, settings, hub->raceCont.get(), hub->miniDriftCont.get(), hub->miniDestructiveCont.get(),
          hub->tuningCont.get(), hub->shopCont.get(), hub->finishCont.get(), hub->driftCont.get()})
        EscapePanel::on(go(c), "Close");
    EscapePanel::on(go(pause), "Resume");
    addEscapeKeys(root, hub->backButton ? hub->backButton->getComponent<engine::Button>() : nullptr);
    return hub;
}

void useRewardButtonForDouble(PauseUI* hub) {
    engine::Transform* t = hub->doubleRewardCont->transform().find("Double");
    auto* button = t ? t->gameObject().getComponent<engine::Button>() : nullptr;
    if (!button) {
        engine::Log::error("Scene: the hub has no double-reward button");
        return;
    }
    auto* reward = t->gameObject().addComponent<RewardButton>();
    reward->rewardText = t->gameObject().getComponent<engine::Text>();
    button->onClick.removeAllListeners();
    button->onClick.addListener([reward] { reward->StartAd(); });
    // Under the race bests on the left and as wide (the records fill the right, the banner its
    // corner): the offer on one line, the amount below it.
    if (auto* rect = hub->doubleRewardCont->gameObject().getComponent<engine::UiRect>())
        rect->place({0, 0.5f}, {260, 120}, {230, 240});
    if (auto* rect = t->gameObject().getComponent<engine::UiRect>())
        rect->place({0.5f, 0.5f}, {240, 96}, {0, 0});
}

void addRaceRecordsPanel(PauseUI* hub, RecordMainMenu* menu) {
    if (!hub || !hub->driftCont || !menu) return;
    GameObject* finish = &hub->driftCont->gameObject();
    GameObject* panel = addPanel(finish, "RaceRecords", {0, 0.5f}, {260, 320}, {-150, 0}, kPage);
    label(panel, "Title", "hub.records.races", {0.5f, 0}, {240, 36}, {0, 26}, 22);
    float y = 66;
    // The race scenes of the scene table: the free race, then Racing_0 .. Racing_7.
    const std::pair<const char*, int> races[] = {{"Free race", 3}, {"Race 1", 10}, {"Race 2", 11},
                                                 {"Race 3", 12},   {"Race 4", 13}, {"Race 5", 14},
                                                 {"Race 6", 15},   {"Race 7", 16}, {"Race 8", 17}};
    int n = 0;
    for (const auto& [name, index] : races) {
        engine::Text* t =
            addLabel(panel, std::string("RaceName ") + name, "", {0, 0}, {130, 26}, {80, y}, 17);
        t->alignment = engine::TextAnchor::Left;
        if (n == 0)
            translate(t, "hub.records.freeRace");
        else
            translate(t, "hub.records.race" + std::to_string(n));
        ++n;
        menu->raceText.emplace_back(
            addLabel(panel, std::string("RaceBest ") + name, "-", {1, 0}, {90, 26}, {-60, y}, 17));
        menu->raceText.back()->alignment = engine::TextAnchor::Right;
        menu->raceSceneIndices.push_back(index);
        y += 28;
    }
}

RecordMainMenu* addRecordsPanelFrame(PauseUI* hub, float height, GameObject*& panel) {
    GameObject* finish = &hub->driftCont->gameObject();
    panel = addPanel(finish, "Records", {1, 0.5f}, {300, height}, {170, 0}, kPage);
    label(panel, "Title", "hub.records.title", {0.5f, 0}, {280, 36}, {0, 26}, 24);
    auto* menu = panel->addComponent<RecordMainMenu>();
    // Names on the reading side, figures on the other: the rows read as two straight columns (the
    // layout swaps both sides for right-to-left languages).
    label(panel, "MoneyLabel", "hub.records.money", {0, 0}, {130, 28}, {80, 66}, 18)->alignment =
        engine::TextAnchor::Left;
    menu->mainText = addLabel(panel, "Money", "0", {1, 0}, {130, 28}, {-80, 66}, 18);
    menu->mainText->alignment = engine::TextAnchor::Right;
    return menu;
}

float addDestructionRecordRows(GameObject* panel, RecordMainMenu* menu, float y) {
    // The five destruction lots by build index, named as their scenes title them.
    struct Lot {
        const char *name, *key;
        int index;
    };
    const Lot lots[] = {{"Scrap yard", "hub.records.lot.scrapyard", 19},
                        {"Market street", "hub.records.lot.market", 21},
                        {"Depot", "hub.records.lot.depot", 23},
                        {"Harbour", "hub.records.lot.harbour", 25},
                        {"Fairground", "hub.records.lot.fairground", 27}};
    for (const auto& [name, key, index] : lots) {
        label(panel, std::string("Chaos ") + name, key, {0, 0}, {150, 26}, {90, y}, 17)->alignment =
            engine::TextAnchor::Left;
        menu->text.emplace_back(
            addLabel(panel, std::string("ChaosBest ") + name, "0", {1, 0}, {110, 26}, {-70, y}, 17));
        menu->text.back()->alignment = engine::TextAnchor::Right;
        menu->sceneIndices.push_back(index);
        y += 30;
    }
    return y;
}

}  // namespace scenes
