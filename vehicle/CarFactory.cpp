/*
 * Builds prefabs from a design: a drivable car and a model-only version. The CarModel is made
 * once, together with the prefab, and shared by the cars spawned from it. Spawning adds the body
 * and behaviour components and two box colliders, then the visuals, and last the four wheel
 * colliders, which are paired by index with the wheel pivots that attach() returned.
 */
#include "vehicle/CarFactory.h"

#include <memory>

#include "engine/components/Collider.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "vehicle/CarAudio.h"
#include "vehicle/CarController.h"
#include "vehicle/CarDamage.h"
#include "vehicle/CarModel.h"
#include "vehicle/TyreSmoke.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

using engine::Vec3;

engine::Prefab makeCarPrefab(const CarDesign& design) {
    auto model = std::make_shared<const CarModel>(design);
    // The design is captured by value, since this function can outlive the caller's reference.
    return {design.name, [design, model](engine::GameObject& root) {
                const Vec3 b = design.bodySize;
                // Height of the hull's underside, 0.36 + 0.12 = 0.48 by default. dimsFor() works
                // out the same value for the visible body, so change both together.
                const float clearance = design.wheelRadius + 0.12f;
                auto* rb = root.addComponent<engine::Rigidbody>();
                rb->setMass(design.mass);
                rb->setDrag(0.02f);
                rb->setAngularDrag(0.3f);
                rb->interpolate = true;
                // Low centre of mass: the car leans in corners but does not roll over.
                rb->setCenterOfMass({0, clearance + b.y * 0.15f, 0});
                auto* controller = root.addComponent<CarController>();
                controller->maxMotorTorque = design.maxMotorTorque;
                controller->maxBrakeTorque = design.maxBrakeTorque;
                controller->topSpeedKmh = design.topSpeedKmh;
                controller->maxSteerAngle = design.maxSteerAngle;
                controller->bodyWidth = b.x;
                controller->bodyLength = b.z;

                root.addComponent<CarAudio>();
                root.addComponent<CarDamage>();
                root.addComponent<TyreSmoke>();
                auto* hull = root.addComponent<engine::BoxCollider>();
                hull->setSize({b.x, b.y, b.z});
                hull->setCenter({0, clearance + b.y * 0.5f, 0});
                auto* cabin = engine::GameObject::create("Cabin", &root.transform());
                auto* cabinCol = cabin->addComponent<engine::BoxCollider>();
                cabinCol->setSize({b.x * 0.86f, b.y * 0.75f, b.z * design.cabinLength});
                // Half the cabin's height above the hull's top, so the two boxes meet at 0.48 +
                // 0.75 = 1.23 by default.
                cabinCol->setCenter({0, clearance + b.y + b.y * 0.375f, -b.z * 0.06f});

                const CarModel::Built visuals = model->attach(root);
                const auto spots = CarModel::wheelSpots(design);
                // Scales with mass, as the damper below does; 1200 gives 36000.
                const float springK = design.mass * 30.f;
                for (size_t i = 0; i < spots.size(); ++i) {
                    const WheelSpot& w = spots[i];
                    auto* wheelGo = engine::GameObject::create(w.name, &root.transform());
                    auto* wc = wheelGo->addComponent<WheelCollider>();
                    wc->radius = design.wheelRadius;
                    wc->suspensionDistance = 0.22f;
                    wc->spring = springK;
                    wc->damper = design.mass * 3.4f;
                    // Sits 60% of the travel above the wheel radius: 0.36 + 0.132 = 0.492 by
                    // default.
                    wc->center = {w.center.x, design.wheelRadius + wc->suspensionDistance * 0.6f, w.center.z};
                    wc->forwardFriction.stiffness = design.grip;
                    wc->sidewaysFriction.stiffness = design.grip;
                    CarController::Wheel entry;
                    entry.collider = wc;
                    // attach() fills its wheels from wheelSpots() too, so index i is the same
                    // corner in both; reordering one alone would turn the wrong wheel.
                    entry.model = visuals.wheels[i];
                    entry.steer = w.front;
                    entry.drive = w.front ? design.frontDrive : design.rearDrive;
                    entry.handbrake = !w.front;
                    controller->wheels.push_back(entry);
                }
            }};
}

engine::Prefab makeCarModelPrefab(const CarDesign& design) {
    auto model = std::make_shared<const CarModel>(design);
    return {design.name + " model", [model](engine::GameObject& root) { model->attach(root); }};
}

}  // namespace vehicle
