/*
 * Shows either the tuning or the shop panel, by the saved ShopTuning value, and frees the cursor
 * so that the panel's controls can be clicked.
 */
#include "game/shop/ShopTuningMenu.h"

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Scene.h"
#include "game/flow/SavedData.h"

void ShopTuningMenu::start() {
    const bool tuning = saved::ShopTuning.get() != 0;
    if (tuningCont) tuningCont->setActive(tuning);
    if (shopCont) shopCont->setActive(!tuning);
    engine::Input::setCursorLocked(false);
    engine::Input::setCursorVisible(true);
}

void ShopTuningMenu::BackToMap() {
    engine::SceneManager::loadScene("FreeMap");
}
