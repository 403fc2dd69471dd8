/*
 * Installs a callback that looks up the ads manager only when it fires and does nothing without
 * one.
 */
#include "game/flow/RestoreAdHook.h"

#include "game/services/AdsManager.h"
#include "vehicle/CarDamage.h"

void installRestoreAdHook() {
    vehicle::CarDamage::onRestoreAction = [] {
        if (AdsManager::Instance) AdsManager::Instance->PingPopAd();
    };
}
