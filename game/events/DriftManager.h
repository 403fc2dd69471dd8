#pragma once
#include <cstdint>
#include <string>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace engine {
class GameObject;
class Rigidbody;
class Text;
class UiContainer;
}  // namespace engine

// Drift scoring of a drift scene. Watches the player car's body every frame: sliding faster than
// `RequiredDriftVeclocity` at more than `RequiredDriftAngle` is drifting, and scores points that grow with
// a multiplier over the points of the current combo. A drift ends after `RetriveDriftTime` seconds
// without sliding; each drift pays its points into "Money", the scene's total goes to "FutureMoney", and
// the best single drift and the longest drift of the scene are kept as records by its build index.
// Whenever the driving package selects a player car, `InitializeDrift` loosens that car's grip.
class DriftManager : public engine::Component {
public:
    static engine::InstanceSlot<DriftManager> Instance;

    engine::Ref<engine::UiContainer> _currentDriftContainer, _HSDriftContainer;
    engine::Ref<engine::Text> _totalDriftScore, _gainDriftScore, _gainDriftMultiplier, _HSDriftScore;
    float RequiredDriftAngle = 27.f;     // degrees, exclusive
    float RequiredDriftVeclocity = 6.f;  // m/s, exclusive
    float RetriveDriftTime = 3.f;        // s of grace before a drift ends
    float LevelMultiplier = 1.f;
    engine::Ref<engine::Rigidbody> playerRB;
    float driftStartTime = 0.f;
    float lastValidDriftTime = -1000.f;  // negative while no drift is in progress
    int32_t totalDriftScore = 0;
    float gainedDriftScore = 0.f;
    engine::RoutineHandle StopDriftCoroutine;
    // What HideUI/ShowUI hide and restore: the manager's canvas.
    engine::Ref<engine::GameObject> canvas;
    bool wasVisible = false;

    void InitializeDrift();
    void UpdateDrift();
    void StartDrift();
    void StopDrift();
    engine::Routine StopDriftProcessing();
    void DriftScoreToMoney(int32_t points);
    void HideUI();
    void ShowUI();

    // Records of the scene with that build index, -1 when absent (or unreadable).
    static int32_t GetBestDriftScore(int trackSeed);
    static float GetBestDriftTime(int trackSeed);

    // The multiplier of a combo holding `points`, and its display ("2.3X") and font size.
    static float multiplierFor(float points);
    static std::string multiplierText(float multiplier);
    static float multiplierFontSize(float multiplier);
    // Whether a frame at this speed and angle (degrees, either sign) is a drifting frame.
    bool isDriftingFrame(float speed, float angle) const;
    // Signed angle in degrees from `forward` to `velocity` about the world's up axis.
    static float driftAngle(engine::Vec3 forward, engine::Vec3 velocity);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
};
