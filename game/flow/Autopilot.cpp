#include "game/flow/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "city/CityMaker.h"
#include "city/LaneGraph.h"
#include "engine/base/Log.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/events/DriftManager.h"
#include "game/events/Player.h"
#include "game/flow/CarSpawner.h"
#include "game/flow/PauseUI.h"
#include "game/missions/CityRoutes.h"
#include "vehicle/CarController.h"
#include "vehicle/PursuitDriver.h"
#include "vehicle/RaceDriver.h"
#include "vehicle/RacePath.h"

namespace {
// Signed angle in degrees from a to b on the ground plane, positive toward the right (+X of +Z).
float groundAngle(engine::Vec3 a, engine::Vec3 b) {
    return glm::degrees(std::atan2(a.z * b.x - a.x * b.z, a.x * b.x + a.z * b.z));
}
}  // namespace

void Autopilot::awake() {
    gameObject().dontDestroyOnLoad();
}

void Autopilot::update() {
    if (!CarSpawner::Instance || !CarSpawner::Instance->playerCar) return;
    engine::GameObject* car = CarSpawner::Instance->playerCar.get();
    auto* path = gameObject().world().findObjectOfType<vehicle::RacePath>();
    if (!path) {
        if (const auto* city = gameObject().world().findObjectOfType<city::CityMaker>()) tour(*car, *city);
        return;
    }
    if (DriftManager::Instance) {
        auto* controller = car->getComponent<vehicle::CarController>();
        if (controller && path->usable()) drift(*controller, *path);
        return;
    }
    if (car->getComponent<vehicle::RaceDriver>()) return;
    auto* driver = car->addComponent<vehicle::RaceDriver>();
    driver->enemyLevel = level;
    driver->setPath(path);
    if (auto* player = car->getComponent<Player>()) driver->respawn = [player] { player->Teleport(); };
    engine::Log::message("Autopilot drives " + car->name());
}

void Autopilot::tour(engine::GameObject& car, const city::CityMaker& city) {
    // An offer stops nothing a player would not close: the tour goes on past the zones.
    if (PauseUI* hub = PauseUI::Instance.get()) {
        const auto open = [](const engine::Ref<engine::UiContainer>& c) { return c && c->isVisible(); };
        if (open(hub->raceCont)) hub->HideRaceCont();
        if (open(hub->miniDriftCont)) hub->HideMiniDriftCont();
        if (open(hub->miniDestructiveCont)) hub->HideMiniDestructiveCont();
        if (open(hub->tuningCont)) hub->HideTuningCont();
        if (open(hub->shopCont)) hub->HideShopCont();
    }
    if (roadsOf_ != &city) {
        roadsOf_ = &city;
        roads_ = std::make_shared<CityRoutes>(std::make_shared<city::LaneGraph>(city.layout().laneGraph));
    }
    if (touring_ && &touring_->gameObject() != &car) touring_ = nullptr;
    if (!touring_) {
        touring_ = car.getComponent<vehicle::PursuitDriver>();
        if (!touring_) touring_ = car.addComponent<vehicle::PursuitDriver>();
        touring_->roads = roads_;
        touring_->topShare = 0.6f;  // a brisk city pace, not a getaway
        legTime_ = 1e9f;
        engine::Log::message("Autopilot tours the city in " + car.name());
    }
    legTime_ += engine::Time::deltaTime();
    // A new destination on arrival, or when the way there takes too long (a jam, a wreck in the way).
    if (!touring_->arrived() && legTime_ < 120.f) return;
    const std::vector<engine::Transform*> spots = city.spawnPoints();
    if (spots.empty()) return;
    const int k = gameObject().world().random().range(0, static_cast<int>(spots.size()));
    touring_->setDestination(spots[static_cast<size_t>(k)]->position());
    legTime_ = 0.f;
    ++destinations_;
}

void Autopilot::drift(vehicle::CarController& car, const vehicle::RacePath& course) {
    engine::Rigidbody* body = car.rigidbody();
    if (!body) return;
    if (drifting_ != &car) {
        drifting_ = &car;
        // The way the course turns overall: the slides all go that way (a figure eight has none, and
        // then each bend decides).
        float total = 0.f;
        for (size_t i = 0; i < course.segmentCount(); ++i)
            total += groundAngle(course.direction(i), course.direction(course.next(i)));
        courseTurn_ = std::abs(total) > 180.f ? (total > 0.f ? 1.f : -1.f) : 0.f;
        phase_ = Phase::Accelerate;
        phaseTime_ = 0.f;
        engine::Log::message("Autopilot drifts " + car.gameObject().name());
    }
    car.externalInput = true;
    const float dt = engine::Time::deltaTime();
    if (dt <= 0.f) return;
    phaseTime_ += dt;

    const engine::Vec3 pos = body->position();
    const engine::Vec3 vel = body->velocity();
    const float speed = glm::length(engine::Vec3(vel.x, 0, vel.z));
    const size_t seg = course.nearestSegment(pos);
    // Aim a little ahead on the course, further at speed.
    size_t ahead = seg;
    for (float d = 0, want = 10.f + speed * 0.6f; d < want; d += course.segmentLength(ahead))
        ahead = course.next(ahead);
    const engine::Vec3 target = course.point(ahead) - pos;
    const engine::Vec3 heading = car.transform().forward();
    const engine::Vec3 travel = speed > 1.f ? vel : heading;
    const float headingError = groundAngle(heading, target);  // how far the nose must turn
    const float travelError = groundAngle(travel, target);    // how far the path must bend
    const float slip = car.slipAngleDegrees();

    // Far off the course or stuck: back on it, facing along it.
    const float off = glm::length(engine::Vec3(course.point(seg).x - pos.x, 0, course.point(seg).z - pos.z));
    offCourseTime_ = off > 22.f || (speed < 1.f && phaseTime_ > 4.f) ? offCourseTime_ + dt : 0.f;
    if (offCourseTime_ > 2.f || car.transform().up().y < 0.3f) {
        const engine::Vec3 dir = course.direction(seg);
        body->setPosition(course.point(seg) + engine::Vec3(0, 0.3f, 0));
        body->setRotation(glm::angleAxis(std::atan2(dir.x, dir.z), engine::kUp));
        body->setVelocity(dir * 8.f);
        body->setAngularVelocity(engine::Vec3(0));
        offCourseTime_ = 0.f;
        phase_ = Phase::Accelerate;
        phaseTime_ = 0.f;
        engine::Log::message("Autopilot put the car back on the course");
        return;
    }

    float throttle = 1.f, steer = 0.f;
    bool handbrake = false;
    switch (phase_) {
        case Phase::Accelerate:
            steer = std::clamp(headingError / 25.f, -1.f, 1.f);
            if (speed > 14.f && phaseTime_ > 1.f) {
                phase_ = Phase::Throw;
                phaseTime_ = 0.f;
            }
            break;
        case Phase::Throw:
            // Into the way the course turns (or, on a figure eight, the way it bends ahead).
            if (phaseTime_ <= dt) turn_ = courseTurn_ != 0.f ? courseTurn_ : (travelError < 0.f ? -1.f : 1.f);
            steer = turn_;
            handbrake = true;
            throttle = 0.6f;
            if (phaseTime_ > 0.5f) {
                phase_ = Phase::Hold;
                phaseTime_ = 0.f;
                calmTime_ = 0.f;
                shallowTime_ = 0.f;
                engine::Log::message("Autopilot throw " + std::to_string(++drifts_));
            }
            break;
        case Phase::Hold: {
            // Turning left (turn -1) puts the velocity right of the nose: a positive slip. Steering further
            // into the turn widens the slide and bends the path more; the less bend the course needs, the
            // less.
            throttle = 0.85f;
            const float into = -slip * turn_;  // > 0 while the slide goes the planned way
            const float need = travelError * turn_;
            steer = turn_ * std::clamp(0.5f + need / 30.f, 0.1f, 1.f);
            // A slide that sits too straight gets a tug of the handbrake, as a driver would give it.
            shallowTime_ = into < 22.f ? shallowTime_ + dt : 0.f;
            if (shallowTime_ > 0.5f) {
                handbrake = true;
                steer = turn_;
                if (shallowTime_ > 0.8f) shallowTime_ = 0.f;
            }
            calmTime_ = into < 10.f ? calmTime_ + dt : 0.f;
            if (calmTime_ > 1.0f || speed < 6.5f || off > 12.f || phaseTime_ > 20.f) {
                phase_ = Phase::Recover;
                phaseTime_ = 0.f;
            }
            break;
        }
        case Phase::Recover:
            throttle = 0.2f;
            steer = std::clamp(headingError / 25.f, -1.f, 1.f);
            if (std::abs(slip) < 6.f || phaseTime_ > 2.f) {
                phase_ = Phase::Accelerate;
                phaseTime_ = 0.f;
            }
            break;
    }
    car.throttleInput = throttle;
    car.brakeInput = 0.f;
    car.steerInput = steer;
    car.handbrakeInput = handbrake;
}
