#include "vehicle/CarFactory.h"

#include <memory>

#include "engine/components/Collider.h"
#include "engine/components/MeshRenderer.h"
#include "engine/components/Rigidbody.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshGen.h"
#include "vehicle/CarAudio.h"
#include "vehicle/CarController.h"
#include "vehicle/WheelCollider.h"

namespace vehicle {

using engine::Vec3;

namespace {
struct CarLook {
    std::shared_ptr<const engine::Mesh> body;
    std::shared_ptr<const engine::Mesh> wheel;
    std::shared_ptr<engine::Material> paint, glass, trim, tyre;
};

CarLook buildLook(const CarDesign& s) {
    const Vec3 b = s.bodySize;
    const float clearance = s.wheelRadius + 0.12f;
    const engine::Mesh hull = engine::MeshGen::box(b);
    const Vec3 cabin{b.x * 0.86f, b.y * 0.75f, b.z * s.cabinLength};
    const engine::Mesh cab = engine::MeshGen::box(cabin);
    const Vec3 bumper{b.x * 1.02f, b.y * 0.35f, 0.18f};
    const engine::Mesh bump = engine::MeshGen::box(bumper);
    const Vec3 lampSize{0.35f, 0.12f, 0.05f};
    const engine::Mesh lamp = engine::MeshGen::box(lampSize);
    const float hullY = clearance + b.y * 0.5f;
    const float cabY = clearance + b.y + cabin.y * 0.5f;
    auto at = [](Vec3 p) { return glm::translate(engine::Mat4(1.f), p); };
    const engine::MeshPart parts[] = {
        {&hull, at({0, hullY, 0}), 0, std::nullopt},
        {&cab, at({0, cabY, -b.z * 0.06f}), 1, std::nullopt},
        {&bump, at({0, clearance + bumper.y * 0.5f, b.z * 0.5f + 0.05f}), 2, std::nullopt},
        {&bump, at({0, clearance + bumper.y * 0.5f, -b.z * 0.5f - 0.05f}), 2, std::nullopt},
        {&lamp, at({b.x * 0.32f, hullY + b.y * 0.2f, b.z * 0.5f + 0.01f}), 3, engine::Color{1, 1, 0.85f}},
        {&lamp, at({-b.x * 0.32f, hullY + b.y * 0.2f, b.z * 0.5f + 0.01f}), 3, engine::Color{1, 1, 0.85f}},
        {&lamp, at({b.x * 0.32f, hullY + b.y * 0.2f, -b.z * 0.5f - 0.01f}), 3,
         engine::Color{0.9f, 0.05f, 0.05f}},
        {&lamp, at({-b.x * 0.32f, hullY + b.y * 0.2f, -b.z * 0.5f - 0.01f}), 3,
         engine::Color{0.9f, 0.05f, 0.05f}},
    };
    CarLook look;
    look.body = std::make_shared<engine::Mesh>(engine::MeshGen::merge(parts));
    engine::Mesh wheel = engine::MeshGen::cylinder(s.wheelRadius, 0.26f, 18);
    // Cylinders stand along Y; a wheel's axle is the car's X axis.
    engine::MeshGen::transform(wheel, glm::rotate(engine::Mat4(1.f), glm::radians(90.f), Vec3(0, 0, 1)));
    look.wheel = std::make_shared<engine::Mesh>(std::move(wheel));
    look.paint = std::make_shared<engine::Material>(s.name + " paint");
    look.paint->setColor(s.color);
    look.paint->setFloat("specular", 0.6f);
    look.glass = std::make_shared<engine::Material>(s.name + " glass");
    look.glass->setColor({0.08f, 0.1f, 0.14f});
    look.glass->setFloat("specular", 0.9f);
    look.trim = std::make_shared<engine::Material>(s.name + " trim");
    look.trim->setColor({0.12f, 0.12f, 0.12f});
    look.tyre = std::make_shared<engine::Material>(s.name + " tyre");
    look.tyre->setColor({0.05f, 0.05f, 0.05f});
    return look;
}
}  // namespace

engine::Prefab makeCarPrefab(const CarDesign& design) {
    auto look = std::make_shared<CarLook>(buildLook(design));
    // Lamps are unlit white; their vertex tint makes the heads white and the tails red.
    auto lampMat = std::make_shared<engine::Material>(design.name + " lamps", engine::ShaderKind::Unlit);
    lampMat->setColor({1, 1, 1});
    return {design.name, [design, look, lampMat](engine::GameObject& root) {
                const Vec3 b = design.bodySize;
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

                root.addComponent<CarAudio>();
                auto* hull = root.addComponent<engine::BoxCollider>();
                hull->setSize({b.x, b.y, b.z});
                hull->setCenter({0, clearance + b.y * 0.5f, 0});
                auto* cabin = engine::GameObject::create("Cabin", &root.transform());
                auto* cabinCol = cabin->addComponent<engine::BoxCollider>();
                cabinCol->setSize({b.x * 0.86f, b.y * 0.75f, b.z * design.cabinLength});
                cabinCol->setCenter({0, clearance + b.y + b.y * 0.375f, -b.z * 0.06f});

                auto* body = engine::GameObject::create("Body", &root.transform());
                auto* mr = body->addComponent<engine::MeshRenderer>();
                mr->mesh = look->body;
                mr->sharedMaterials = {look->paint, look->glass, look->trim, lampMat};

                const float axleX = b.x * 0.5f - 0.08f;
                const float axleZ = b.z * 0.5f - design.wheelRadius - 0.35f;
                struct W {
                    const char* name;
                    Vec3 pos;
                    bool front;
                };
                const W layout[] = {{"WheelFL", {-axleX, 0, axleZ}, true},
                                    {"WheelFR", {axleX, 0, axleZ}, true},
                                    {"WheelRL", {-axleX, 0, -axleZ}, false},
                                    {"WheelRR", {axleX, 0, -axleZ}, false}};
                const float springK = design.mass * 30.f;
                for (const auto& w : layout) {
                    auto* wheelGo = engine::GameObject::create(w.name, &root.transform());
                    auto* wc = wheelGo->addComponent<WheelCollider>();
                    wc->radius = design.wheelRadius;
                    wc->suspensionDistance = 0.22f;
                    wc->spring = springK;
                    wc->damper = design.mass * 3.4f;
                    wc->center = {w.pos.x, design.wheelRadius + wc->suspensionDistance * 0.6f, w.pos.z};
                    wc->forwardFriction.stiffness = design.grip;
                    wc->sidewaysFriction.stiffness = design.grip;
                    auto* model =
                        engine::GameObject::create(std::string(w.name) + "Model", &root.transform());
                    auto* wr = model->addComponent<engine::MeshRenderer>();
                    wr->mesh = look->wheel;
                    wr->sharedMaterials = {look->tyre};
                    CarController::Wheel entry;
                    entry.collider = wc;
                    entry.model = &model->transform();
                    entry.steer = w.front;
                    entry.drive = w.front ? design.frontDrive : design.rearDrive;
                    entry.handbrake = !w.front;
                    controller->wheels.push_back(entry);
                }
            }};
}

engine::Prefab makeCarModelPrefab(const CarDesign& design) {
    auto look = std::make_shared<CarLook>(buildLook(design));
    return {design.name + " model", [design, look](engine::GameObject& root) {
                auto* body = engine::GameObject::create("Body", &root.transform());
                auto* mr = body->addComponent<engine::MeshRenderer>();
                mr->mesh = look->body;
                mr->sharedMaterials = {look->paint, look->glass, look->trim, look->trim};
                const Vec3 b = design.bodySize;
                const float axleX = b.x * 0.5f - 0.08f;
                const float axleZ = b.z * 0.5f - design.wheelRadius - 0.35f;
                for (Vec3 p :
                     {Vec3{-axleX, design.wheelRadius, axleZ}, Vec3{axleX, design.wheelRadius, axleZ},
                      Vec3{-axleX, design.wheelRadius, -axleZ}, Vec3{axleX, design.wheelRadius, -axleZ}}) {
                    auto* w = engine::GameObject::create("Wheel", &root.transform());
                    w->transform().setLocalPosition(p);
                    auto* wr = w->addComponent<engine::MeshRenderer>();
                    wr->mesh = look->wheel;
                    wr->sharedMaterials = {look->tyre};
                }
            }};
}

}  // namespace vehicle
