/*
 * Recolours a car part through its own material and keeps its chosen flag and its object's
 * visibility in step, so the tuning screen can swap and paint parts.
 */
#include "game/shop/TuningItem.h"

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"

engine::Color colorFromBytes(int r, int g, int b) {
    // Negative values wrap like the positive ones: -1 is 255.
    const auto wrap = [](int v) { return static_cast<float>(((v % 256) + 256) % 256) / 255.f; };
    return {wrap(r), wrap(g), wrap(b), 1.f};
}

void TuningItem::SetColorMaterial(int r, int g, int b) {
    // A part without a colour material ignores the call.
    if (colorItemMaterial) colorItemMaterial->setColor(colorFromBytes(r, g, b));
}

void TuningItem::setChosen(bool on) {
    isActive = on;
    gameObject().setActive(on);
}
