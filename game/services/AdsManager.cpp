#include "game/services/AdsManager.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

engine::InstanceSlot<AdsManager> AdsManager::Instance;

void AdsManager::awake() {
    if (Instance && Instance.get() != this) {
        engine::Object::destroy(&gameObject());
        return;
    }
    Instance = this;
    gameObject().dontDestroyOnLoad();
}

bool AdsManager::ShowAd(AdType adType) {
    activeAdType = adType;
    ++requests;
    engine::Log::message("Ad requested: type " + std::to_string(static_cast<int>(adType)));
    return true;
}
