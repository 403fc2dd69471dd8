#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/shop/TuningItem.h"

namespace engine {
class Material;
}

// Sits on every tunable car: collects the car's parts and keeps the part choice under the car's name
// ("Spoiler / <carName>" and so on), so the car looks the same in every scene. Colours are not kept.
class TuningCar : public engine::Component {
public:
    using Items = std::vector<engine::Ref<TuningItem>>;

    Items item;  // every part, depth first from the car's own object
    Items wheels, spoilers, front_bumper, back_bumper, roof;
    std::string carName;                                 // unique per car model
    std::shared_ptr<engine::Material> colorCarMaterial;  // the body paint

    // Rebuilds the lists from the car's hierarchy (inactive parts included).
    void Collect();
    // Collects the parts and applies the saved choice (or the standard parts in the launch scene),
    // once; the car's start does it, and the tuning screen may need it earlier for a car that starts
    // hidden.
    void Prepare();
    bool prepared() const { return prepared_; }

    void LoadCar();
    void SaveCar();
    // Shows the standard wheels and the first part of every category.
    void ShowStandard();
    void SetCarColorMaterial(int r, int g, int b);

    // The list of an item type, or null for a type outside the five.
    Items* list(int type);
    const Items* list(int type) const;
    // The highest wheel group on the car, -1 without wheels.
    int maxWheelGroup() const;
    // Shows (and marks chosen when `choose`) every wheel of `group`, hiding the others.
    void showWheelGroup(int group, bool choose);

    void start() override;

private:
    void loadPart(Items& items, int stored, const char* category);
    bool prepared_ = false;
};
