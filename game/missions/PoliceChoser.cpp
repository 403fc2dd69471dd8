/*
 * Keeps the chosen side in memory and in saved data together; the light changes only on a choice,
 * not on waking.
 */
#include "game/missions/PoliceChoser.h"

#include "engine/components/Camera.h"
#include "game/flow/SavedData.h"

engine::InstanceSlot<PoliceChoser> PoliceChoser::Instance;

void PoliceChoser::awake() {
    Instance = this;
    isPolice = saved::IsPolice.isOn();
}

void PoliceChoser::ChoseSide(bool police) {
    isPolice = police;
    saved::IsPolice.set(police ? 1 : 0);
    if (directionalLight) directionalLight->intensity = police ? 0.5f : 1.f;
}
