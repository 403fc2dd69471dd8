/*
 * Turns the player car's slides into points, money and records. InitializeDrift finds the body,
 * and from then on update() has UpdateDrift judge every frame, opening a drift with StartDrift and
 * settling it with StopDrift once the grace time has run out. `lastValidDriftTime` ties these
 * together: it holds the time of the last sliding frame, or a negative value when no drift is
 * open. Both the selection hook and start() lead to InitializeDrift, so car and manager may appear
 * in either order.
 */
#include "game/events/DriftManager.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/events/ScoreKit.h"
#include "game/flow/SavedData.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"
#include "vehicle/WheelCollider.h"

engine::InstanceSlot<DriftManager> DriftManager::Instance;

namespace {

// The manager is looked up at each call, so a car selected while there is none does nothing.
score::CarSelectionHook carSelected([] {
    if (DriftManager::Instance) DriftManager::Instance->InitializeDrift();
});

}  // namespace

void DriftManager::awake() {
    Instance = this;
    carSelected.install();
}

void DriftManager::start() {
    // The spawner may have selected the player's car before this manager woke.
    if (!playerRB && vehicle::GameController::Instance && vehicle::GameController::Instance->playerCar)
        InitializeDrift();
}

void DriftManager::onDestroy() {
    // Clears the slot only if it still points here, so a manager that has already taken over stays
    // registered.
    if (Instance.get() == this) Instance = nullptr;
}

void DriftManager::update() {
    if (playerRB) UpdateDrift();
}

int32_t DriftManager::GetBestDriftScore(int trackSeed) {
    return saved::DriftScoreRecord(trackSeed).get();
}

float DriftManager::GetBestDriftTime(int trackSeed) {
    const float t = saved::DriftTimeRecord(trackSeed).get();
    // A damaged record (NaN, infinite) would block every later record: read it as absent.
    if (!std::isfinite(t)) {
        engine::Log::error("DtimeHS" + std::to_string(trackSeed) + " is not a number; read as no record");
        // The same value as an absent record, so the next finished drift can replace it.
        return -1.f;
    }
    return t;
}

float DriftManager::multiplierFor(float points) {
    // Written as a negation so that NaN also gives the neutral 1.
    if (!(points > 0.f)) return 1.f;
    // Grows ever more slowly: 1000 points give about 51.3 / 50 + 1 = 2.03.
    return std::pow(points, 0.57f) / 50.f + 1.f;
}

std::string DriftManager::multiplierText(float multiplier) {
    // Works in whole tenths and cuts off the rest: 2.37 becomes 23 and shows "2.3X". The clamp
    // keeps the int conversion in range.
    const int m = static_cast<int>(std::clamp(multiplier * 10.f, 0.f, 1e8f));
    return std::to_string(m / 10) + "." + std::to_string(m % 10) + "X";
}

float DriftManager::multiplierFontSize(float multiplier) {
    const int m = static_cast<int>(std::clamp(multiplier * 10.f, 0.f, 1e8f));
    // The size starts near 34 for 1.0X and reaches its limit of 60 at about 29X.
    return std::clamp(std::pow(static_cast<float>(m), 0.6f) + 30.f, 30.f, 60.f);
}

bool DriftManager::isDriftingFrame(float speed, float angle) const {
    const float a = std::abs(angle);
    // The upper angle bound excludes a car rolling backwards, whose angle is near 180.
    return speed > RequiredDriftVeclocity && speed < 400.f && a > RequiredDriftAngle && a < 100.f;
}

float DriftManager::driftAngle(engine::Vec3 forward, engine::Vec3 velocity) {
    const float lf = glm::length(forward), lv = glm::length(velocity);
    // A car at rest has no direction of travel; returning 0 avoids a division by zero and never
    // counts as sliding.
    if (!(lf > 1e-4f) || !(lv > 1e-4f)) return 0.f;
    const engine::Vec3 f = forward / lf, v = velocity / lv;
    // Rounding can push the dot product just past 1, where acos would return NaN.
    const float angle = glm::degrees(std::acos(std::clamp(glm::dot(f, v), -1.f, 1.f)));
    // The cross product gives the side: facing +Z and moving along +X is +90, moving along -X is
    // -90.
    return glm::dot(glm::cross(f, v), engine::kUp) < 0.f ? -angle : angle;
}

void DriftManager::InitializeDrift() {
    // Settles the previous car's open drift before the body changes.
    if (playerRB) StopDrift();
    vehicle::CarController* car = score::selectedPlayerCar("DriftManager");
    if (!car) return;
    car->steering.driftHelp = 1.f;
    car->steering.abs = 0.f;
    car->steering.tractionControl = 0.f;
    for (auto& w : car->wheels) {
        if (!w.collider) continue;
        if (w.drive) {
            w.collider->forwardFriction = {0.4f, 1.4f, 0.8f, 1.2f, 1.f};
            w.collider->sidewaysFriction = {0.3f, 1.1f, 0.6f, 0.3f, 1.f};
        } else {
            w.collider->forwardFriction = {0.4f, 1.6f, 0.8f, 0.8f, 1.f};
            w.collider->sidewaysFriction = {0.4f, 1.4f, 0.8f, 1.0f, 1.f};
        }
    }
    playerRB = car->rigidbody();
}

void DriftManager::UpdateDrift() {
    if (!playerRB) return;
    const engine::Vec3 v = playerRB->velocity();
    const float speed = glm::length(v);
    const float angle = driftAngle(playerRB->transform().forward(), v);
    const auto t = static_cast<float>(engine::Time::time());
    if (isDriftingFrame(speed, angle)) {
        // A slide within the grace time continues the same combo: with 3 s, sliding at 12 s and
        // again at 14.5 s is one drift. After StopDrift the stored time is negative enough that
        // the next slide always starts a new one.
        if (t - lastValidDriftTime > RetriveDriftTime) StartDrift();
        const float c = multiplierFor(gainedDriftScore);
        score::setText(_gainDriftMultiplier, multiplierText(c));
        if (_gainDriftMultiplier) _gainDriftMultiplier->fontSize = multiplierFontSize(c);
        // At speed 10, angle 45 and both multipliers 1 this is about 2 × 3.55 × 11.9 = 84 points
        // per second. Scaling by the frame time keeps the rate the same at different frame rates.
        const float gain = LevelMultiplier * c * 2.f * std::pow(speed, 0.55f) *
                           std::pow(std::abs(angle), 0.65f) * engine::Time::deltaTime();
        // One NaN or infinite gain would spoil the whole sum, so such a frame adds nothing.
        if (std::isfinite(gain) && gain > 0.f) gainedDriftScore += gain;
        score::setText(_gainDriftScore, std::to_string(score::truncatePoints(gainedDriftScore)));
        lastValidDriftTime = t;
    } else if (lastValidDriftTime > 0.f && t - lastValidDriftTime > RetriveDriftTime) {
        StopDrift();
    }
}

void DriftManager::StartDrift() {
    // Cancels the hide still pending from the previous drift; otherwise it would close the panel
    // in the middle of this one.
    if (StopDriftCoroutine.running()) StopDriftCoroutine.stop();
    StopDriftCoroutine = {};
    driftStartTime = static_cast<float>(engine::Time::time());
    engine::Log::message("StartDrift");
    if (_currentDriftContainer) _currentDriftContainer->show();
    const int32_t best = GetBestDriftScore(engine::SceneManager::activeSceneIndex());
    score::setText(_HSDriftScore, std::to_string(best));
    score::showRecordPanel(_HSDriftContainer, best);
}

void DriftManager::StopDrift() {
    if (StopDriftCoroutine.running()) StopDriftCoroutine.stop();
    StopDriftCoroutine = startRoutine(StopDriftProcessing());
    // Called with no drift in progress (the event's end, a car switch) it only settles the total: the
    // idle time since the last drift is no drift and sets no record.
    const bool inProgress = lastValidDriftTime >= 0.f;
    // Measured up to now, so a drift ended by the timeout includes its grace seconds.
    const float d = static_cast<float>(engine::Time::time()) - driftStartTime;
    const int32_t g = inProgress ? score::truncatePoints(gainedDriftScore) : 0;
    score::setText(_gainDriftScore, "+" + std::to_string(g));
    totalDriftScore = score::addPoints(totalDriftScore, g);
    score::setText(_totalDriftScore, std::to_string(totalDriftScore));
    if (inProgress) {
        const int scene = engine::SceneManager::activeSceneIndex();
        // An absent record reads as -1, so the first settled drift always sets one.
        if (gainedDriftScore > static_cast<float>(GetBestDriftScore(scene))) {
            engine::Log::message("New DscoreHS");
            saved::DriftScoreRecord(scene).set(g);
        }
        if (d > GetBestDriftTime(scene)) {
            engine::Log::message("New DtimeHS");
            saved::DriftTimeRecord(scene).set(d);
        }
    }
    // The running total is stored here while only this drift's points go to money: after drifts of
    // 300 and 200 the stored total is 500, and the money received 300 and then 200.
    saved::setPaidPrize(totalDriftScore);
    DriftScoreToMoney(g);
    // Reset only now, because the record check above still reads it.
    gainedDriftScore = 0.f;
    // Negative marks that no drift is open, and lying further back than the grace time makes the
    // next slide call StartDrift even at time 0.
    lastValidDriftTime = -5.f - RetriveDriftTime;
}

// Leaves the result on screen for two real seconds, independent of the game's time scale, then
// clears the handle as nothing is left to cancel.
engine::Routine DriftManager::StopDriftProcessing() {
    co_await engine::WaitRealSeconds{2.0};
    if (_currentDriftContainer) _currentDriftContainer->hide();
    StopDriftCoroutine = {};
}

void DriftManager::DriftScoreToMoney(int32_t points) {
    if (points > 0) saved::addMoney(points);
}

void DriftManager::HideUI() {
    if (!canvas) return;
    // Remembers the state so that ShowUI does not reveal a canvas that was already hidden.
    wasVisible = canvas->activeSelf();
    canvas->setActive(false);
}

void DriftManager::ShowUI() {
    if (canvas && wasVisible) canvas->setActive(true);
}
