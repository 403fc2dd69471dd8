#pragma once
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"

namespace engine {
class GameObject;
class Transform;
}  // namespace engine
namespace vehicle {
class CarController;
}

// A bush that a car breaks into a prepared broken model: the model waits hidden under the bush and takes
// its place when a car drives in. Scores nothing. Without a broken model it removes itself.
class BushDestructable : public engine::Component {
public:
    engine::Prefab destroyedPrefab;
    engine::Ref<engine::GameObject> destroyedObject;
    int MaxSearchDepth = 1;

    vehicle::CarController* FindCarController(engine::Transform* tr, int searchId) const;
    void BreakBush();

    void awake() override;
    void onTriggerEnter(engine::Collider& other) override;
};
