#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "game/online/OnlineTexts.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

// Another player of the room. The session makes one per new nickname and hands it every later record
// of that player; the object stands where the player's newest received sample puts it.
class MPPlayer : public engine::Component {
public:
    int32_t ID = 0;
    std::string Nickname;
    int32_t lastSkinID = -2;
    int32_t lastPetID = -2;
    int32_t platfromID = -2;
    engine::Ref<engine::Text> _nickNameT;
    engine::Ref<engine::GameObject> platfromPanel;
    bool inited = false;
    bool fullRotSync = false;

    // Samples read from the last record, and the newest of them.
    int samplesLoaded = 0;
    int lastTickID = -1;

    // Reads one record ("id%profile%ticks"), checked by the room-data reader.
    void UpdatePlayer(const online::PlayerRecord& record);
    void UpdatePlayer(std::string_view playerData);
    void SetupPlayer(const online::PlayerRecord& record);
    void UpdateProfile(std::string_view profile);
    void LoadTicksData(std::string_view ticksData);
    void ShowExtraInfo();
    void HideExtraInfo();
    void DeletePlayer();

private:
    void applySample(const online::TickData& tick);
    online::TickData tick_;  // reused
    std::string error_;
};
