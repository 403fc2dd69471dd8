#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Component.h"
#include "engine/core/Prefab.h"
#include "engine/core/Ref.h"
#include "game/online/OnlineTexts.h"

namespace engine {
class GameObject;
class Text;
}  // namespace engine

class CustomBillbord;
class InterpolatorBase;
class PlayerGameObject;

// Another player of the room. The session makes one per new nickname and hands it every later record
// of that player. It shows the player's car (chosen by skin), pet and name tag, and turns the tick
// strings into samples for the interpolator on the car model.
class MPPlayer : public engine::Component {
public:
    // One received sample and its actions.
    struct TransformOnlineData {
        struct OnlineAction {
            int32_t ActionID = 0;
            std::string ActionData;
            OnlineAction() = default;
            // "id|data"; with fewer than two pieces, or an id that is not a 16-bit number, ID 0.
            explicit OnlineAction(std::string_view actionText);
            OnlineAction(int32_t id, std::string_view data) : ActionID(id), ActionData(data) {}
        };

        int32_t tickID = 0;
        engine::Vec3 Position{0};
        engine::Quat Rotation{1, 0, 0, 0};
        engine::Vec3 Velocity{0};
        engine::Vec3 AngularVelocity{0};
        bool IsTeleport = false;
        std::vector<OnlineAction> onlineActions;

        TransformOnlineData() = default;
        TransformOnlineData(int32_t tick, engine::Vec3 position, engine::Quat rotation, engine::Vec3 velocity,
                            engine::Vec3 angularVelocity);
        // Hundredths of a unit and whole degrees of heading.
        TransformOnlineData(int32_t tick, int32_t x, int32_t y, int32_t z, int32_t heading);
        // Actions joined by "*": a teleport ("1|...") marks the sample, the rest are kept in order.
        void LoadActions(std::string_view actionsData);
    };

    // Received samples outside this box (metres from the world origin) are not a car of this city.
    static constexpr float kWorldExtent = 20000.f;
    static constexpr float kMaxSpeed = 150.f;  // m/s, faster samples are clamped
    static constexpr float kMaxSpin = 30.f;    // rad/s
    static constexpr float kMaxSampleSpeed =
        250.f;  // m/s between two samples; beyond, without teleport, skipped

    int32_t ID = 0;
    std::string Nickname;
    int32_t lastSkinID = -2;
    int32_t lastPetID = -2;
    int32_t platfromID = -2;
    engine::Ref<PlayerGameObject> playerGameObject;
    engine::Ref<CustomBillbord> _nameBillbord;
    engine::Ref<engine::Text> _nickNameT;
    engine::Ref<engine::Text> _idT;
    engine::Ref<engine::GameObject> web, andr, ios, desktop;
    engine::Ref<engine::GameObject> platfromPanel;
    bool inited = false;
    engine::Ref<InterpolatorBase> interpolator;
    bool fullRotSync = false;

    // The car switcher: one model per skin, by car index, made the first time that skin is shown and
    // then hidden and shown again. An unknown skin shows car 0.
    std::vector<engine::Prefab> carModels;
    std::vector<engine::Ref<engine::GameObject>> cars;
    engine::Ref<engine::GameObject> curCar;
    // Pet models by pet id (scene-set; -1 or an id beyond the list shows none).
    std::vector<engine::Prefab> petModels;
    engine::Ref<engine::GameObject> pet;

    // Reads one record ("id%profile%ticks"), checked by the room-data reader.
    void UpdatePlayer(const online::PlayerRecord& record);
    void UpdatePlayer(std::string_view playerData);
    void SetupPlayer(const online::PlayerRecord& record);
    void UpdateProfile(std::string_view profile);
    void LoadTicksData(std::string_view ticksData);
    // One tick string; false when it gives no sample (too short, malformed or implausible: logged).
    bool LoadTickData(std::string_view tickData, TransformOnlineData& out);
    void ShowExtraInfo();
    void HideExtraInfo();
    void DeletePlayer();

    // Samples read from the last record, and the newest tick among them.
    int samplesLoaded = 0;
    int lastTickID = -1;
    // Where the player's car is drawn (the root when no model is shown).
    engine::Vec3 drawnPosition() const;

    void awake() override;

private:
    engine::GameObject* showSkin(int id);
    void showPet(int id);
    bool plausible(const TransformOnlineData& s);
    online::TickData tick_;  // reused
    std::vector<TransformOnlineData> batch_;
    std::string error_;
    bool haveLast_ = false;
    int rejectedInARow_ = 0;
    TransformOnlineData last_;  // the newest accepted sample, for the speed check
};
