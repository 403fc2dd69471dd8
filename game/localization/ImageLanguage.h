#pragma once
#include <memory>

#include "engine/core/Component.h"

namespace engine {
class Texture;
}

namespace TavixTranslation {

// A picture that differs by language, on an object with an Image. French, Hindi and Arabic have no
// picture of their own: the image keeps whatever it showed.
class ImageLanguage : public engine::Component {
public:
    std::shared_ptr<engine::Texture> _RU_Sprite, _ENG_Sprite, _ES_Sprite, _DE_Sprite, _TR_Sprite, _CN_Sprite,
        _JP_Sprite, _ID_Sprite;

    void RefreshImage();
    void ChangeTextTo(const std::shared_ptr<engine::Texture>& picture);
    void onEnable() override { RefreshImage(); }
};

}  // namespace TavixTranslation
