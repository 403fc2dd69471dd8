/*
 * Runs a race from the countdown to the results. start locks the player's car, places the
 * opponents and begins the countdown; at its end StartGame frees the cars and starts the clock,
 * and CountPlace then refreshes place and read-outs until isFinished is set. The ranking rests on
 * Player::CalculateDistance, with cars and carDistance sharing their indices. enemiesCount
 * includes the player, so one opponent fewer is spawned. Opponents must be placed before they can
 * be held, released or ranked.
 */
#include "game/events/RacingManager.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/events/CheckPointSystem.h"
#include "game/events/Player.h"
#include "game/events/TimerCounter.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/flow/SavedData.h"
#include "game/localization/LiveText.h"
#include "game/localization/RunTimeText.h"
#include "game/localization/Tr.h"
#include "game/settings/GlobalVolumeManager.h"
#include "game/settings/SettingsManager.h"
#include "vehicle/CarController.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

using engine::Log;

engine::InstanceSlot<RacingManager> RacingManager::Instance;

namespace {
constexpr int kFirstRunScene = 1;

std::string twoDigits(int32_t v, bool pad) {
    return (pad ? "0" : "") + std::to_string(v);
}
}  // namespace

// 75 gives "01 : 15" and 600 gives "10 : 00"; negative values show as zero.
std::string RacingManager::formatClock(int32_t seconds) {
    seconds = std::max(seconds, 0);
    const int32_t m = seconds / 60, s = seconds % 60;
    return twoDigits(m, seconds < 600) + " : " + twoDigits(s, s < 10);
}

void RacingManager::awake() {
    Instance = this;
}

void RacingManager::onDestroy() {
    // The race's fades, its countdown freeze and its finish panel set the master volume for this scene
    // alone: left at any moment (mid-fade, frozen, finished, by the shop button), the next scene is
    // heard as the city was before the race. A mute the player had chosen before the race stays.
    if (!mutedBefore_ && GlobalVolumeManager::PlayerMuted) GlobalVolumeManager::UnMuteSoundPlayer();
    GlobalVolumeManager::SetNewVolume(volumeBefore_);
}

void RacingManager::start() {
    enemiesCount = saved::Enemies.get();
    // At least four racers: the player and three opponents.
    if (enemiesCount < 4) enemiesCount = 4;
    setPlayerControl(false);
    mutedBefore_ = GlobalVolumeManager::PlayerMuted;
    // During a mute the listener's volume is not the level to come back to, so the remembered one
    // is taken. Both values must be read before the next line silences the listener.
    volumeBefore_ = GlobalVolumeManager::IsMutedAnyType() ? GlobalVolumeManager::volumeWasMute.get()
                                                          : engine::AudioListener::volume();
    engine::AudioListener::setVolume(0.f);
    if (engine::SceneManager::activeSceneIndex() != kFirstRunScene) PlaceOpponents();
    startRoutine(StartDelay());
    // A language picked in the pause menu rewrites the progress read-outs at once (once they show).
    TavixTranslation::whenLanguageChanges(*this, [this] {
        // The total stays 0 until SetText has run with a CheckPointSystem, so nothing is written
        // before the race.
        if (shownProgress_[1] > 0) writeProgress();
    });
}

void RacingManager::setPlayerControl(bool on) {
    if (!CarSpawner::Instance || !CarSpawner::Instance->playerCar) {
        Log::error("RacingManager: no player car to " + std::string(on ? "unlock" : "lock"));
        return;
    }
    if (auto* controller = CarSpawner::Instance->playerCar->getComponent<vehicle::CarController>())
        controller->canControl = on;
}

// Counts in real seconds, so it goes on while game time is frozen. The race begins when i reaches
// 0, five seconds after the first number.
engine::Routine RacingManager::StartDelay() {
    startRoutine(PlayAudio());
    if (delayObject) delayObject->setActive(true);
    for (int i = 5; i >= 0; --i) {
        // Four seconds of freeze, ending with the count; its 3-2-1 takes over the number from here.
        if (i == 4 && startHold)
            startHold->setActive(true);
        else if (delayText)
            delayText->text = std::to_string(i);
        if (i == 0) {
            // Game time has to run again before the race starts, as CountPlace waits in scaled
            // seconds.
            engine::Time::setTimeScale(1.f);
            if (delayObject) delayObject->setActive(false);
            isStarted = true;
            if (engine::SceneManager::activeSceneIndex() != kFirstRunScene) StartGame();
            startRoutine(CountPlace());
        }
        co_await engine::WaitRealSeconds{1.0};
    }
}

// Fades the sound in by 0.1 every half second up to about 0.7, which takes some three and a half
// seconds from silence. It keeps waiting for as long as a mute lasts.
engine::Routine RacingManager::PlayAudio() {
    while (engine::AudioListener::volume() < 0.7f || GlobalVolumeManager::IsMutedAnyType()) {
        // A mute meanwhile (the start timer's freeze) owns the volume and gives it back when it ends;
        // the fade waits for that instead of raising the volume under it.
        if (!GlobalVolumeManager::IsMutedAnyType())
            engine::AudioListener::setVolume(engine::AudioListener::volume() + 0.1f);
        co_await engine::WaitRealSeconds{0.5};
    }
}

void RacingManager::SetRaceMode() {
    // A difficulty already set on the component wins; 0 means take the one stored when the race
    // was selected.
    if (difficulty == 0) difficulty = saved::Difficulty.get();
    // Picks the bounds for the random car template: difficulty 4, for example, gives 3 and 5. The
    // top two bands overlap at 8 and 9.
    if (difficulty < 3) {
        minEnemyLevel = 0, maxEnemyLevel = 2;
    } else if (difficulty < 5) {
        minEnemyLevel = 3, maxEnemyLevel = 5;
    } else if (difficulty < 7) {
        minEnemyLevel = 6, maxEnemyLevel = 9;
    } else {
        minEnemyLevel = 8, maxEnemyLevel = 11;
    }
}

// Called from both start and StartGame; placed_ makes the second call do nothing, so opponents are
// not spawned twice.
void RacingManager::PlaceOpponents() {
    if (placed_) return;
    placed_ = true;
    SetRaceMode();
    carDistance.assign(static_cast<size_t>(enemiesCount), 0);
    Log::message("Enemies count: " + std::to_string(enemiesCount));
    auto& world = gameObject().world();
    vehicle::RacePath* path = world.findObjectOfType<vehicle::RacePath>();
    if (!path) Log::error("RacingManager: the scene has no race path; opponents are left undriven");
    // One less than enemiesCount, the player being the remaining racer: 4 gives j = 0, 1, 2. A
    // missing template or start point costs that one opponent and the loop goes on, so cars can
    // end up shorter than planned.
    for (int j = 0; j <= enemiesCount - 2; ++j) {
        Log::message("Spawn!!");
        const int r = engine::World::current().random().range(minEnemyLevel, maxEnemyLevel);
        if (r < 0 || r >= static_cast<int>(carsObject.size()) || !carsObject[static_cast<size_t>(r)]) {
            Log::error("RacingManager: no car template for enemy level " + std::to_string(r) + " (" +
                       std::to_string(carsObject.size()) + " templates)");
            continue;
        }
        if (j >= static_cast<int>(startPoint.size()) || !startPoint[static_cast<size_t>(j)]) {
            Log::error("RacingManager: no start point " + std::to_string(j) + " for opponent " +
                       std::to_string(j));
            continue;
        }
        currentCar = carsObject[static_cast<size_t>(r)];
        engine::Transform* at = startPoint[static_cast<size_t>(j)];
        engine::GameObject* copy = world.instantiate(currentCar, at->position(), at->rotation());
        if (!copy) continue;
        // Two opponents of one template still read apart in the results.
        copy->setName(copy->name() + " #" + std::to_string(j + 1));
        auto* racer = copy->getComponent<Player>();
        if (!racer) {
            Log::error("RacingManager: car template " + std::to_string(r) + " has no Player");
            continue;
        }
        if (copy->getComponent<vehicle::CarController>()) {
            auto* driver = copy->addComponent<vehicle::RaceDriver>();
            // The template index doubles as the driver's level.
            driver->enemyLevel = r;
            driver->setPath(path);
            engine::Ref<Player> ref(racer);
            // The driver can ask for a respawn without knowing Player; the Ref turns the call into
            // nothing once the racer is gone.
            driver->respawn = [ref] {
                if (ref) ref->Teleport();
            };
        }
        cars.emplace_back(racer);
    }
    // The opponents stand still through the countdown until StartGame releases them.
    holdOpponents(true);
}

// Control and driver are switched together: a held car neither accepts input nor has its driver
// running.
void RacingManager::holdOpponents(bool hold) {
    for (const auto& car : cars) {
        if (!car) continue;
        if (auto* controller = car->getComponent<vehicle::CarController>()) controller->canControl = !hold;
        if (auto* driver = car->getComponent<vehicle::RaceDriver>()) driver->setEnabled(!hold);
    }
}

// Releases opponents and player and starts the clock in one go, so that nobody gets a head start
// on the timer.
void RacingManager::StartGame() {
    PlaceOpponents();
    holdOpponents(false);
    if (delayText) delayText->text.clear();
    setPlayerControl(true);
    if (SettingsManager::Instance) SettingsManager::Instance->UpdateCursor();
    if (CheckPointSystem::Instance)
        CheckPointSystem::Instance->startRoutine(CheckPointSystem::Instance->StartTimer());
    else
        Log::error("RacingManager: no CheckPointSystem; the race clock does not run");
    // The best time is the race's own: counted from here, in step with the race clock.
    if (TimerCounter::Instance) TimerCounter::Instance->Restart();
    if (PauseUI::Instance && PauseUI::Instance->inGameCont) PauseUI::Instance->inGameCont->show();
    SetText();
    startRoutine(SpawnCars());
}

// Caches the player's Player half a second into the race; until then playerCarPlayer looks it up
// on each call.
engine::Routine RacingManager::SpawnCars() {
    co_await engine::WaitRealSeconds{0.5};
    if (CarSpawner::Instance && CarSpawner::Instance->playerCar)
        player = CarSpawner::Instance->playerCar->getComponent<Player>();
}

Player* RacingManager::playerCarPlayer() const {
    if (player) return player.get();
    if (CarSpawner::Instance && CarSpawner::Instance->playerCar)
        return CarSpawner::Instance->playerCar->getComponent<Player>();
    return nullptr;
}

// Opponents come first because CountPlayerPlace compares against the distances they have just
// written. The scaled wait makes the ranking pause with the game.
engine::Routine RacingManager::CountPlace() {
    while (!isFinished) {
        CountEnemiesPlace();
        CountPlayerPlace();
        SetText();
        co_await engine::WaitSeconds{1.0};
    }
}

// A car that no longer exists is skipped and its slot keeps the last value.
void RacingManager::CountEnemiesPlace() {
    if (carDistance.size() < cars.size()) carDistance.resize(cars.size(), 0);
    for (size_t k = 0; k < cars.size(); ++k)
        if (cars[k]) carDistance[k] = static_cast<int32_t>(cars[k]->CalculateDistance());
}

void RacingManager::CountPlayerPlace() {
    Player* me = playerCarPlayer();
    if (!me) {
        Log::error("RacingManager: the player's car has no Player; the place is not counted");
        return;
    }
    const auto p = static_cast<int32_t>(me->CalculateDistance());
    // Only the opponents' entries: the array has one more slot than there are opponents.
    const size_t n = std::min(cars.size(), carDistance.size());
    // One plus the number of opponents strictly ahead, so a tie goes to the player: with 29750
    // against 31000, 29750 and 12000 the place is 2.
    place = 1 + static_cast<int32_t>(std::count_if(carDistance.begin(),
                                                   carDistance.begin() + static_cast<long>(n),
                                                   [p](int32_t d) { return d > p; }));
    Log::message("Current place: " + std::to_string(place));
}

void RacingManager::SetText() {
    for (auto* t : {timerText.get(), placeText.get(), passedText.get()})
        if (t) t->gameObject().setActive(true);
    const int32_t clock = CheckPointSystem::Instance ? CheckPointSystem::Instance->timer : 0;
    if (timerText) timerText->text = TavixTranslation::leftToRight(formatClock(clock));  // "00 : 19" whole
    const int32_t total = CheckPointSystem::Instance ? CheckPointSystem::Instance->count() : 0;
    Player* me = playerCarPlayer();
    const int32_t cur = me ? me->curCheckPoint : 0;
    // Share of checkpoints passed in whole percent, rounded down: 3 of 7 gives 42. Without
    // checkpoints it is 0 rather than a division by zero.
    const int32_t passed =
        total > 0 ? static_cast<int32_t>(static_cast<float>(cur) / static_cast<float>(total) * 100.f) : 0;
    Log::message("Cur: " + std::to_string(cur) + "/ Max: " + std::to_string(total) +
                 "/ ravno: " + std::to_string(passed));
    // Kept so that a language change can rewrite the same numbers through writeProgress without
    // recomputing them.
    shownProgress_ = {cur, total, passed};
    writeProgress();
    if (placeText) placeText->text = std::to_string(place) + "/" + std::to_string(enemiesCount);
}

void RacingManager::writeProgress() {
    const auto [cur, total, passed] = shownProgress_;
    if (passedText)
        TavixTranslation::showText(passedText.get(),
                                   TavixTranslation::trf("race.hud.passed", {std::to_string(passed)}));
    if (checkPointText)
        TavixTranslation::showText(
            checkPointText.get(),
            TavixTranslation::trf("race.hud.checkpoints", {std::to_string(cur), std::to_string(total)}));
}

// Builds the full result table: ranks the living opponents, then slips the player in at the place
// already counted. Using place instead of ranking the player again keeps the table in line with
// the place on the panel.
std::vector<RacingManager::Standing> RacingManager::standings() {
    struct Rival {
        const Player* player;
        float progress;
        int32_t number;
    };
    std::vector<Rival> rivals;
    // The number is the position in cars counted from 1, leaving 0 free to mark the player.
    for (size_t k = 0; k < cars.size(); ++k)
        if (cars[k])
            rivals.push_back({cars[k].get(), cars[k]->CalculateDistance(), static_cast<int32_t>(k) + 1});
    // Finished first, by their time; then by progress. A stable sort keeps spawn order on ties.
    std::stable_sort(rivals.begin(), rivals.end(), [](const Rival& a, const Rival& b) {
        const bool fa = a.player->finishTime >= 0, fb = b.player->finishTime >= 0;
        // A car with a finish time goes ahead of one without, whatever their progress.
        if (fa != fb) return fa;
        if (fa) return a.player->finishTime < b.player->finishTime;
        return a.progress > b.progress;
    });
    const Player* me = playerCarPlayer();
    // Turns the place into an index and keeps it inside the table: with 3 rivals, place 2 gives 1,
    // and place 9 is cut to 4 and gives 3, the last row.
    const size_t mine =
        static_cast<size_t>(std::clamp(place, 1, static_cast<int32_t>(rivals.size()) + 1) - 1);
    std::vector<Standing> out;
    auto add = [&out](std::string name, int32_t time, int32_t rival) {
        // Places are handed out by order of insertion, so they run from 1 without gaps or shared
        // ranks.
        out.push_back({static_cast<int32_t>(out.size()) + 1, std::move(name), time, rival == 0, rival});
    };
    // Runs one step past the last rival so that a player in last place is still added.
    for (size_t k = 0; k <= rivals.size(); ++k) {
        if (k == mine) add("You", me ? me->finishTime : -1, 0);
        if (k < rivals.size())
            add(rivals[k].player->gameObject().name(), rivals[k].player->finishTime, rivals[k].number);
    }
    return out;
}
