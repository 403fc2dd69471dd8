#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "engine/core/Statics.h"

namespace engine {
class GameObject;
class Texture;
}  // namespace engine

// The emote picker: a panel of emote buttons (T toggles it on a keyboard). A picked emote shows over
// the player's own car and waits for the next tick string, which carries it to the other players.
class EmoteManager : public engine::Component {
public:
    struct EmotePreset {
        engine::Prefab Prefab;                    // shown over the car
        std::shared_ptr<engine::Texture> Sprite;  // the picture on its button (may be none)
    };

    static engine::InstanceSlot<EmoteManager> Instance;  // the last one created

    engine::Ref<engine::GameObject> _emoteContainer;
    std::vector<EmotePreset> _emotePresets;  // the emote ID is the index
    int32_t playerEmote = 0;

    // The preset of an ID; an ID at or beyond the end gives the first preset. Null without presets or for
    // a negative ID (logged).
    const EmotePreset* GetEmotePresetByID(int32_t emoteID) const;
    std::shared_ptr<engine::Texture> GetSpriteWithID(int32_t emoteID) const;
    engine::Prefab GetPrefabByID(int32_t emoteID) const;
    void ShowEmoteScreen();
    void CloseScreen();
    bool IsOpen() const;
    void PickEmoteWithID(int32_t emoteID);
    // The pending emote, cleared; 0 when none.
    int32_t GetPlayerEmote();

    void awake() override { Instance = this; }
    void update() override;
};
