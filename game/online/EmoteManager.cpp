/*
 * Looks up emote presets by index and runs the picker panel. A pick is stored in playerEmote and
 * played on the local player at once, if there is one; GetPlayerEmote later hands the stored ID
 * over and clears it. A second pick before that replaces the first.
 */
#include "game/online/EmoteManager.h"

#include <string>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "game/online/PlayerGameObject.h"

engine::InstanceSlot<EmoteManager> EmoteManager::Instance;

const EmoteManager::EmotePreset* EmoteManager::GetEmotePresetByID(int32_t emoteID) const {
    if (_emotePresets.empty()) return nullptr;
    if (emoteID < 0) {
        engine::Log::error("No emote " + std::to_string(emoteID));
        return nullptr;
    }
    // With 5 presets, ID 7 gives preset 0, so an ID beyond this list still shows something.
    if (emoteID >= static_cast<int32_t>(_emotePresets.size())) return &_emotePresets.front();
    return &_emotePresets[static_cast<size_t>(emoteID)];
}

std::shared_ptr<engine::Texture> EmoteManager::GetSpriteWithID(int32_t emoteID) const {
    const EmotePreset* p = GetEmotePresetByID(emoteID);
    return p ? p->Sprite : nullptr;
}

engine::Prefab EmoteManager::GetPrefabByID(int32_t emoteID) const {
    const EmotePreset* p = GetEmotePresetByID(emoteID);
    return p ? p->Prefab : engine::Prefab{};
}

bool EmoteManager::IsOpen() const {
    return _emoteContainer && _emoteContainer->activeSelf();
}

void EmoteManager::ShowEmoteScreen() {
    if (_emoteContainer && !_emoteContainer->activeSelf()) _emoteContainer->setActive(true);
}

void EmoteManager::CloseScreen() {
    if (_emoteContainer) _emoteContainer->setActive(false);
}

void EmoteManager::PickEmoteWithID(int32_t emoteID) {
    playerEmote = emoteID;
    if (PlayerGameObject* self = PlayerGameObject::Instance.get()) self->Emote(emoteID);
    CloseScreen();
}

int32_t EmoteManager::GetPlayerEmote() {
    // After a pick of 3 the first call returns 3 and the next 0; a negative pick also reads as 0.
    const int32_t e = playerEmote > 0 ? playerEmote : 0;
    playerEmote = 0;
    return e;
}

void EmoteManager::update() {
    if (!engine::Input::keyboardPresent() || !engine::Input::getKeyDown(engine::Key::T)) return;
    if (IsOpen())
        CloseScreen();
    else
        ShowEmoteScreen();
}
