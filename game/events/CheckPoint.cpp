/*
 * Shows or hides a checkpoint's marker; both enable calls go through showWith and differ only in
 * the material, so the latest call decides the look.
 */
#include "game/events/CheckPoint.h"

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"

void CheckPoint::showWith(const std::shared_ptr<engine::Material>& mat) {
    if (!visibleObject) return;
    visibleObject->setActive(true);
    // Without a material the marker keeps its present one.
    if (mat)
        if (auto* mr = visibleObject->getComponent<engine::MeshRenderer>()) mr->setSharedMaterial(mat);
}

void CheckPoint::EnableObject() {
    showWith(curMat);
}
void CheckPoint::EnableNextObject() {
    showWith(nextMat);
}

void CheckPoint::DisableObject() {
    if (visibleObject) visibleObject->setActive(false);
}
