#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "vehicle/CarFactory.h"
#include "vehicle/CarPart.h"

namespace engine {
class GameObject;
class Material;
class Mesh;
class Transform;
}  // namespace engine

namespace vehicle {

// Where a wheel sits on a car: its centre standing on level ground, in the car root's space.
struct WheelSpot {
    const char* name;  // "WheelFL", "WheelFR", "WheelRL", "WheelRR"
    engine::Vec3 center;
    bool front;
    bool left;
};

// The look of one car design: a shaped body in the design's style (paint, tinted glass, trim, head and
// tail lamps, chrome) and its tunable parts. Meshes are built once and shared by every copy; the
// materials tuning may recolour are cloned for each copy. Pure visuals: no bodies or colliders.
class CarModel {
public:
    static constexpr int kWheelGroups = 4;

    explicit CarModel(const CarDesign& design);
    ~CarModel();

    // Layout order FL, FR, RL, RR; the physics wheels use the same spots.
    static std::array<WheelSpot, 4> wheelSpots(const CarDesign& design);

    struct Built {
        engine::GameObject* body = nullptr;
        // One pivot per spot, in layout order, each holding one wheel object per group (group order).
        std::array<engine::Transform*, 4> wheels{};
        std::shared_ptr<engine::Material> paint;  // this copy's body colour
    };
    // Adds under `root`, in this order: "Body"; the pivots "WheelFLModel" .. "WheelRRModel" at their
    // spots, each with "Wheel0" .. "Wheel3" (a CarPart of category Wheels, group = the number, index =
    // spot * kWheelGroups + group); then "Parts" with "Spoilers", "FrontBumpers", "BackBumpers" and
    // "Roofs", each holding that category's CarPart objects in index order. The standard wheels (group 0)
    // and the first part of each category are active, the rest inactive.
    Built attach(engine::GameObject& root) const;

    // Number of choices in a category (for wheels: the wheel groups).
    int partCount(PartCategory category) const;
    const std::string& partName(PartCategory category, int index) const;
    const engine::Mesh& bodyMesh() const;
    const CarDesign& design() const { return design_; }

private:
    struct Part;
    CarDesign design_;
    std::shared_ptr<const engine::Mesh> body_;
    std::vector<std::shared_ptr<engine::Material>> bodyMaterials_;  // slot order; paint first
    std::array<std::vector<Part>, kPartCategoryCount> parts_;
};

}  // namespace vehicle
