#pragma once
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Prefab.h"
#include "game/online/EmoteManager.h"

// The built-in templates of the cards over player cars: world-space canvases that a CustomBillbord
// turns toward the camera.
namespace online {

// "Canvas - Billboard": the empty card that holds a car's health bar.
engine::Prefab billboardTemplate();
// The health bar: a dark frame, a filled bar and the number, inside a container shown on changes.
engine::Prefab healthBarTemplate();
// A name tag: the nickname on a dark strip (its Text is the first in the template).
engine::Prefab nameTagTemplate();

// One emote as shown over a car: a round-cornered badge with a short word.
struct EmoteLook {
    std::string word;  // English, also the preset's object name
    engine::Color color;
    std::string key;  // the translation record each player sees the word in
};
const std::vector<EmoteLook>& emoteLooks();
// Presets for every look, in order (the emote ID is the index).
std::vector<EmoteManager::EmotePreset> emotePresets();

}  // namespace online
