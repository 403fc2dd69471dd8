#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Text;
class Transform;
}  // namespace engine
class Player;

// The race controller of a race scene: puts the AI opponents on the grid and locks them and the player's
// car through a five-step real-time countdown, then lets them go, starts the race clock and recomputes
// the player's place once a second. The hub reads `isStarted`: before it its pause and slow-motion keys
// do nothing.
class RacingManager : public engine::Component {
public:
    static engine::InstanceSlot<RacingManager> Instance;

    std::vector<engine::Ref<Player>> cars;  // opponents in spawn order
    engine::Ref<Player> player;             // set 0.5 s (real time) after the race starts
    std::vector<engine::Transform*> startPoint;
    std::vector<engine::Prefab> carsObject;  // opponent templates by enemy level
    bool isFinished = false;
    std::vector<int32_t> carDistance;  // opponents' truncated progress, `enemiesCount` entries
    int32_t place = 1;
    engine::Ref<engine::Text> delayText;
    engine::Ref<engine::GameObject> delayObject;
    engine::Ref<engine::Text> placeText, timerText, passedText;
    engine::Ref<engine::Text> checkPointText;  // optional: checkpoints passed, "Checkpoints 3/7"
    // Optional: the object of the scene's StartTimer, woken when the count shows 4 so that its freeze
    // (time scale 0, the hub paused) holds the grid still until the count reaches 0.
    engine::Ref<engine::GameObject> startHold;
    bool isStarted = false;
    int32_t enemiesCount = 0;
    int32_t difficulty = 0;                        // 0: read "Difficulty" when the race mode is set
    int32_t minEnemyLevel = 0, maxEnemyLevel = 0;  // template range, upper bound exclusive
    engine::Prefab currentCar;

    void SetRaceMode();
    // Spawns the opponents at their start points, held (brakes on, AI driver asleep) until StartGame.
    // Runs when the controller starts, so the grid is full from the first frame of the countdown.
    void PlaceOpponents();
    void StartGame();
    engine::Routine StartDelay();
    engine::Routine PlayAudio();
    engine::Routine SpawnCars();
    engine::Routine CountPlace();
    void CountEnemiesPlace();
    void CountPlayerPlace();
    void SetText();

    // One line of the results: an opponent or the player, by place.
    struct Standing {
        int32_t place = 0;
        std::string name;   // the car object's name ("You" for the player); the table names racers by `rival`
        int32_t time = -1;  // race clock when it passed the last checkpoint; -1 while still racing
        bool isPlayer = false;
        int32_t rival = 0;  // an opponent's number, 1 up in the order they were placed; 0 for the player
    };
    // Every racer in race order: opponents that have finished by their time, then the player at
    // `place`, then the others by progress.
    std::vector<Standing> standings();

    // The race clock as minutes " : " seconds, each two digits while below 10 (minutes below 600 s).
    static std::string formatClock(int32_t seconds);

    void awake() override;
    void start() override;
    void onDestroy() override;

private:
    Player* playerCarPlayer() const;  // `player`, or the spawner's car before it is set
    void setPlayerControl(bool on);
    void holdOpponents(bool hold);
    // The checkpoint and progress read-outs of the last SetText, in the current language.
    void writeProgress();
    bool placed_ = false;
    std::array<int32_t, 3> shownProgress_{};  // checkpoint, of total, per cent
    // The sound as the race found it, given back when the race scene goes.
    float volumeBefore_ = 1.f;
    bool mutedBefore_ = false;
};
