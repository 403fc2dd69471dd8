/*
 * Links the picker's buttons to EmoteManager::Instance, which is checked on each call, so clicks
 * without a manager do nothing.
 */
#include "game/online/EmoteBtn.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Widgets.h"
#include "game/online/EmoteManager.h"

void EmoteBtn::start() {
    if (!_image || !EmoteManager::Instance) return;
    // An emote without a sprite keeps the picture the image already has.
    if (auto sprite = EmoteManager::Instance->GetSpriteWithID(emoteID)) _image->sprite = sprite;
}

void EmoteBtn::OnClick_SelectEmote() {
    if (EmoteManager::Instance) EmoteManager::Instance->PickEmoteWithID(emoteID);
}

void ShowEmotesBtn::start() {
    if (!EmoteManager::Instance) gameObject().world().destroy(&gameObject());
}

void ShowEmotesBtn::OnClick_ShowEmotes() {
    if (EmoteManager::Instance) EmoteManager::Instance->ShowEmoteScreen();
}
