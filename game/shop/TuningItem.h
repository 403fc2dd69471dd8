#pragma once
#include <memory>

#include "engine/base/Math.h"
#include "engine/core/Component.h"

namespace engine {
class Material;
}

// One tunable part object of a car: which category it belongs to, and for wheels the wheel model
// (group) it shows. The scenes attach it next to the car model's own part marker.
class TuningItem : public engine::Component {
public:
    enum ItemType : int { WHEELS = 0, SPOILER = 1, FRONT_BUMPER = 2, BACK_BUMPER = 3, ROOF = 4 };
    static constexpr int kTypeCount = 5;

    int type = SPOILER;
    int wheelGroup = 0;  // wheels: 0 is the car's standard wheel
    bool isActive = false;
    std::shared_ptr<engine::Material> colorItemMaterial;  // optional: what the colour picker recolours

    // (r, g, b) / 255 with alpha 1, each component taken modulo 256.
    void SetColorMaterial(int r, int g, int b);
    // Marks the part as chosen (or not) and shows or hides its object to match.
    void setChosen(bool on);
};

// The display colour (r, g, b) / 255, alpha 1, each component wrapped into 0..255.
engine::Color colorFromBytes(int r, int g, int b);
