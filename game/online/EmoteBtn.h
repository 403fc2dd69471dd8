#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace engine {
class Image;
}

// One button of the emote picker: shows its emote's picture and picks it when clicked.
class EmoteBtn : public engine::Component {
public:
    int32_t emoteID = 0;
    engine::Ref<engine::Image> _image;

    void OnClick_SelectEmote();
    void start() override;
};

// Opens the emote picker; removes itself in a scene without one.
class ShowEmotesBtn : public engine::Component {
public:
    void OnClick_ShowEmotes();
    void start() override;
};
