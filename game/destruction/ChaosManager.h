#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class Canvas;
class GameObject;
class Rigidbody;
class Text;
class UiContainer;
}  // namespace engine

// Chaos scoring of a destruction scene. Everything the player wrecks reports raw points here; they are
// bent by a diminishing curve and the player car's speed into one running combo (a mechanic) shown on a
// panel. A mechanic ends after `RetriveTime` seconds without points or when the timed event ends it;
// each one pays its points into "Money", the scene's total goes to "FutureMoney", and the best total is
// kept by the scene's build index. Whenever the driving package selects a player car, `InitializeChaos`
// attaches it (and its damage) to the score.
class ChaosManager : public engine::Component {
public:
    static engine::InstanceSlot<ChaosManager> Instance;

    engine::Ref<engine::UiContainer> _currentContainer, _HSContainer;
    engine::Ref<engine::Text> _totalScore, _gainScore, _gainMultiplier, _HSScore;
    float RetriveTime = 999.f;  // s of game time without points before a mechanic ends
    engine::Ref<engine::Rigidbody> playerRB;
    float lastValidTime = 0.f;  // game time of the last points; -1 after a mechanic ended
    int32_t totalScore = 0;
    float gainedScore = 0.f;
    float rewardMultiplier = 1.f;
    engine::RoutineHandle StopMechanicCoroutine;
    // What HideUI hides: `canvas` when the scene sets one, else the manager's child canvas; the hidden
    // one is remembered for ShowUI.
    engine::Ref<engine::GameObject> canvas;
    engine::Ref<engine::GameObject> disabledCanvas;

    void InitializeChaos();
    void IncreaseChaos(int scoreReward);
    // Counts only within 5 m of the player's car, and not at all before one is attached.
    void IncreaseScoreIfNear(int rewardScore, engine::Vec3 objPos);
    void StartMechanic();
    void StopMechanic();
    engine::Routine StopMechanicProcessing();
    void ChaosScoreToMoney(int32_t points);
    void HideUI();
    void ShowUI();

    // The best total of the scene with that build index; 0 when absent. A stored value below 0 reads
    // as 0 (no record).
    static int32_t GetBestChaosScore(int trackSeed);
    static void SetBestChaosScore(int trackSeed, int gainedChaosScore);

    // Chaos points for raw points, before the speed multiplier: r^0.75 truncated; 0 for r <= 0.
    static int32_t chaosPoints(int raw);
    // The speed multiplier at `speed` m/s: 1 up to 8, then (speed - 8)^0.7 / 3 + 1.
    static float multiplierAt(float speed);
    // "2.9X": the multiplier to the nearest tenth.
    static std::string multiplierText(float multiplier);
    // Raw points of a blow to the player's car of `force` (the damage force's length).
    static int damagePoints(float force);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

private:
    engine::Routine initializeLater();
    bool running() const;
};
