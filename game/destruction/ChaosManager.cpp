/*
 * Collects raw points into a running combo and pays it out when it ends. IncreaseChaos opens a
 * mechanic if none is running, bends the points and adds them at the multiplier that update last
 * took from the car's speed. StopMechanic closes it on a timeout, on a new car selection or on an
 * outside call: it banks the gain, updates the record and money, and resets the combo.
 * lastValidTime carries the state between them, being positive only while a mechanic runs.
 */
#include "game/destruction/ChaosManager.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/ui/Widgets.h"
#include "game/destruction/CarDemolitionScore.h"
#include "game/events/ScoreKit.h"
#include "game/flow/SavedData.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

engine::InstanceSlot<ChaosManager> ChaosManager::Instance;

namespace {

constexpr float kNearDistance = 5.f;

// The hook can fire when no manager exists, so it looks up Instance on each selection instead of
// holding a pointer.
score::CarSelectionHook carSelected([] {
    if (ChaosManager::Instance) ChaosManager::Instance->InitializeChaos();
});

float now() {
    return static_cast<float>(engine::Time::time());
}

}  // namespace

void ChaosManager::awake() {
    Instance = this;
    carSelected.install();
}

void ChaosManager::start() {
    startRoutine(initializeLater());
}

engine::Routine ChaosManager::initializeLater() {
    // Two frames: the spawner and the driving package have placed and selected the car by then.
    co_await engine::NextFrame{};
    co_await engine::NextFrame{};
    // Skipped if the selection hook has already attached a car; a second InitializeChaos would run
    // StopMechanic for nothing.
    if (!playerRB) InitializeChaos();
}

void ChaosManager::onDestroy() {
    // Clears the slot only if it still points here, so a manager that woke later keeps its place.
    if (Instance.get() == this) Instance = nullptr;
}

bool ChaosManager::running() const {
    return lastValidTime >= 0.1f;
}

int32_t ChaosManager::chaosPoints(int raw) {
    if (raw <= 0) return 0;
    // The curve favours small pieces: 5 raw points give 3, while 33 give 13.
    return score::truncatePoints(std::pow(static_cast<float>(raw), 0.75f));
}

float ChaosManager::multiplierAt(float speed) {
    // Up to 8 m/s the base of the power would be zero or negative, and a negative base with a
    // fractional exponent gives NaN.
    if (!std::isfinite(speed) || speed <= 8.f) return 1.f;
    return std::pow(speed - 8.f, 0.7f) / 3.f + 1.f;
}

std::string ChaosManager::multiplierText(float multiplier) {
    // Rounded to the nearest tenth: 2.897 at 20 m/s reads "2.9X", not a truncated "2.8X".
    const int m = static_cast<int>(std::lround(std::clamp(multiplier * 10.f, 0.f, 1e8f)));
    return std::to_string(m / 10) + "." + std::to_string(m % 10) + "X";
}

int ChaosManager::damagePoints(float force) {
    if (!std::isfinite(force) || force <= 0.f) return 0;
    const float raw = std::pow(force, 0.66f) * 0.35f;
    // Capped before the cast, since converting a float beyond the int range is undefined. A force
    // of 1000 gives about 33.4, so 33 raw points.
    return raw >= 1e9f ? 1000000000 : static_cast<int>(raw);
}

int32_t ChaosManager::GetBestChaosScore(int trackSeed) {
    const int32_t best = saved::ChaosScoreRecord(trackSeed).get();
    if (best < 0) {
        engine::Log::error("ChaosScoreHS" + std::to_string(trackSeed) + " is negative; read as no record");
        return 0;
    }
    return best;
}

void ChaosManager::SetBestChaosScore(int trackSeed, int gainedChaosScore) {
    saved::ChaosScoreRecord(trackSeed).set(std::max(0, gainedChaosScore));
}

void ChaosManager::InitializeChaos() {
    // A car was attached before, so its combo is closed and paid before the new car takes over.
    // This happens even if the lookup below finds no car.
    if (playerRB) StopMechanic();
    vehicle::CarController* car = score::selectedPlayerCar("ChaosManager");
    if (!car) return;
    // Selecting the same car again must not add a second component, or each hit would count twice.
    if (!car->getComponent<CarDemolitionScore>()) car->gameObject().addComponent<CarDemolitionScore>();
    car->steering.driftHelp = 0.5f;
    car->steering.abs = 0.7f;
    car->steering.tractionControl = 0.7f;
    playerRB = car->rigidbody();
}

void ChaosManager::update() {
    if (!playerRB) return;
    rewardMultiplier = multiplierAt(glm::length(playerRB->velocity()));
    score::setText(_gainMultiplier, multiplierText(rewardMultiplier));
    // Zero before the first points and -1 after a mechanic ends both fail the first test, so the
    // timeout fires once per mechanic.
    if (lastValidTime > 0.f && now() - lastValidTime > RetriveTime) {
        engine::Log::message("NE VIZIVAETSA");
        StopMechanic();
    }
}

void ChaosManager::IncreaseChaos(int scoreReward) {
    const int32_t p = chaosPoints(scoreReward);
    if (p <= 0) return;
    if (lastValidTime < 0.1f || now() - lastValidTime > RetriveTime) StartMechanic();
    // Game time 0 is the scene's first instant; the mechanic is running from here on either way.
    lastValidTime = std::max(now(), 0.1f);
    // With no car attached, points count at face value. With one, 3 points at multiplier 2.9 add
    // 8.7; fractions stay in gainedScore and are cut only for display and payout.
    const float gain = playerRB ? static_cast<float>(p) * rewardMultiplier : static_cast<float>(p);
    // The cap lies below the int32 maximum of 2147483647, so the combo still fits when truncated
    // to points.
    if (std::isfinite(gain) && gain > 0.f) gainedScore = std::min(gainedScore + gain, 2.1e9f);
    score::setText(_gainScore, std::to_string(score::truncatePoints(gainedScore)));
}

void ChaosManager::IncreaseScoreIfNear(int rewardScore, engine::Vec3 objPos) {
    if (!playerRB) return;
    if (glm::length(playerRB->position() - objPos) > kNearDistance) return;
    IncreaseChaos(rewardScore);
}

void ChaosManager::StartMechanic() {
    // A hide still pending from the previous mechanic would close the panel in the middle of this
    // one.
    if (StopMechanicCoroutine.running()) StopMechanicCoroutine.stop();
    StopMechanicCoroutine = {};
    if (_currentContainer) _currentContainer->show();
    const int32_t best = GetBestChaosScore(engine::SceneManager::activeSceneIndex());
    score::setText(_HSScore, std::to_string(best));
    score::showRecordPanel(_HSContainer, best);
}

void ChaosManager::StopMechanic() {
    if (StopMechanicCoroutine.running()) StopMechanicCoroutine.stop();
    StopMechanicCoroutine = startRoutine(StopMechanicProcessing());
    const int32_t g = score::truncatePoints(gainedScore);
    score::setText(_gainScore, "+" + std::to_string(g));
    // The total grows over the mechanics while money gets only this one's gain: after gains of 100
    // and 50, money received 100 then 50, and setPaidPrize 100 then 150.
    totalScore = score::addPoints(totalScore, g);
    score::setText(_totalScore, std::to_string(totalScore));
    const int scene = engine::SceneManager::activeSceneIndex();
    if (GetBestChaosScore(scene) < totalScore) {
        engine::Log::message("New ChaosScoreHS");
        SetBestChaosScore(scene, totalScore);
    }
    ChaosScoreToMoney(g);
    saved::setPaidPrize(totalScore);
    // Reset only after the gain has been read and paid; a second stop then adds nothing.
    gainedScore = 0.f;
    lastValidTime = -1.f;
    engine::Log::message("STOPPED MCHANICCC");
}

engine::Routine ChaosManager::StopMechanicProcessing() {
    co_await engine::WaitRealSeconds{2.0};
    if (_currentContainer) _currentContainer->hide();
    StopMechanicCoroutine = {};
}

void ChaosManager::ChaosScoreToMoney(int32_t points) {
    if (points > 0) saved::addMoney(points);
}

void ChaosManager::HideUI() {
    engine::GameObject* target = canvas.get();
    if (!target)
        if (auto* c = getComponentInChildren<engine::Canvas>(true)) target = &c->gameObject();
    // Only a canvas that was really switched off is remembered, so ShowUI does not reveal one that
    // was hidden already, and a repeated HideUI keeps the first one remembered.
    if (!target || !target->activeSelf()) return;
    target->setActive(false);
    disabledCanvas = target;
}

void ChaosManager::ShowUI() {
    if (!disabledCanvas) return;
    disabledCanvas->setActive(true);
    disabledCanvas = nullptr;
}
