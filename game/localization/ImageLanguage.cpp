/*
 * Picks the picture for the current language whenever the component is enabled or refreshed, and
 * puts it on the Image of the same object.
 */
#include "game/localization/ImageLanguage.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Widgets.h"
#include "game/localization/LanguageManager.h"

namespace TavixTranslation {

void ImageLanguage::RefreshImage() {
    const std::string l = LanguageManager::GetLanguage();
    // Points at the member rather than copying it, so null can stand for a language without a
    // picture. An unassigned member is a different case: its pointer is valid, and the empty
    // picture is still written to the image.
    const std::shared_ptr<engine::Texture>* pic = l == "RU"    ? &_RU_Sprite
                                                  : l == "ENG" ? &_ENG_Sprite
                                                  : l == "ES"  ? &_ES_Sprite
                                                  : l == "DE"  ? &_DE_Sprite
                                                  : l == "TR"  ? &_TR_Sprite
                                                  : l == "CN"  ? &_CN_Sprite
                                                  : l == "JP"  ? &_JP_Sprite
                                                  : l == "ID"  ? &_ID_Sprite
                                                               : nullptr;
    if (pic) ChangeTextTo(*pic);
}

void ImageLanguage::ChangeTextTo(const std::shared_ptr<engine::Texture>& picture) {
    if (auto* img = getComponent<engine::Image>()) img->sprite = picture;
}

}  // namespace TavixTranslation
