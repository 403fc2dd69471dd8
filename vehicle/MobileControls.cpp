/*
 * Turns five held buttons into a single touch input on the player's car each frame. Data runs from
 * each button's pressed state through update(), which overwrites the car's `touch` whole, so
 * releasing a button needs no event of its own. Since `touch` keeps its last value, onDisable()
 * has to clear it. Both look the car up through GameController::Instance every time and write
 * nothing while there is no controller or player car.
 */
#include "vehicle/MobileControls.h"

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/ui/UiRect.h"
#include "engine/ui/Widgets.h"
#include "vehicle/CarController.h"
#include "vehicle/GameController.h"

namespace vehicle {

namespace {
bool held(const engine::Ref<engine::Button>& b) {
    return b && b->isPressed();
}

void showButtons(MobileControls& c, bool on) {
    for (auto* b : {&c.gas, &c.brake, &c.left, &c.right, &c.handbrake})
        if (*b && (*b)->gameObject().activeSelf() != on) (*b)->gameObject().setActive(on);
}
}  // namespace

// The gas button stands for all five, since showButtons() switches them together.
bool MobileControls::buttonsShown() const {
    return gameObject().activeInHierarchy() && gas && gas->gameObject().activeSelf();
}

void MobileControls::update() {
    // The first finger on the window shows the buttons from the next frame on.
    showButtons(*this, engine::Input::TouchScreen.get());
    if (!GameController::Instance || !GameController::Instance->playerCar) return;
    CarController::TouchInput t;
    // Opposite buttons cancel out: gas and brake held together give 1 - 1 = 0, brake alone gives
    // -1.
    t.throttle = (held(gas) ? 1.f : 0.f) - (held(brake) ? 1.f : 0.f);
    t.steer = (held(right) ? 1.f : 0.f) - (held(left) ? 1.f : 0.f);
    t.handbrake = held(handbrake);
    GameController::Instance->playerCar->touch = t;
}

void MobileControls::onDisable() {
    if (GameController::Instance && GameController::Instance->playerCar)
        GameController::Instance->playerCar->touch = {};
}

engine::GameObject* MobileControls::create(const char* name) {
    using engine::GameObject;
    auto* root = GameObject::create(name);
    // Steering stays at the left hand and the pedals at the right in every language, as in the car.
    root->addComponent<engine::UiRect>()->keepChildrenLeftToRight = true;
    root->addComponent<engine::Canvas>()->sortOrder = -1;  // under the game's panels
    auto* controls = root->addComponent<MobileControls>();
    auto button = [&](const char* label, engine::Vec2 anchor, engine::Vec2 offset, engine::Vec2 size) {
        auto* go = GameObject::create(label, &root->transform());
        go->addComponent<engine::UiRect>()->place(anchor, size, offset);
        auto* b = go->addComponent<engine::Button>();
        b->color = {0.1f, 0.12f, 0.16f, 0.45f};
        auto* t = go->addComponent<engine::Text>();
        t->text = label;
        t->fontSize = 22;
        return b;
    };
    // Side by side, buttons sit 130 apart and are 110 wide, which leaves a gap of 20.
    controls->left = button("<", {0, 1}, {90, -90}, {110, 110});
    controls->right = button(">", {0, 1}, {220, -90}, {110, 110});
    controls->gas = button("GAS", {1, 1}, {-90, -110}, {110, 150});
    controls->brake = button("BRAKE", {1, 1}, {-220, -90}, {110, 110});
    controls->handbrake = button("HAND", {1, 1}, {-220, -220}, {110, 80});
    // Applied here as well, so the buttons match the touch setting before the first update().
    showButtons(*controls, engine::Input::TouchScreen.get());
    return root;
}

}  // namespace vehicle
