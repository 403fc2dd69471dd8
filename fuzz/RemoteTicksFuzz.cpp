#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/render/MeshGen.h"
#include "game/online/BillboardTemplates.h"
#include "game/online/CoolMultiplayerManager.h"
#include "game/online/EmoteManager.h"
#include "game/online/HealthManager.h"
#include "game/online/MPPlayer.h"
#include "game/online/PlayerGameObject.h"

// Any bytes as the tick strings of another player's record, read by a remote player and played back
// for a few frames (either interpolator, by the first byte): the car never leaves the world's box,
// never gets a position that is not a number, and its health stays within what the actions allow.
namespace {

struct Setup {
    std::unique_ptr<engine::World> world;
    CoolMultiplayerManager* session = nullptr;
    engine::Prefab remote;

    Setup() {
        engine::Log::setStderr(false);
        world = std::make_unique<engine::World>();
        auto* go = world->createObject("Online");
        session = go->addComponent<CoolMultiplayerManager>();
        session->FullRotationSync = true;
        go->addComponent<HealthManager>()->HealthBarPrefab = online::healthBarTemplate();
        go->addComponent<EmoteManager>()->_emotePresets = online::emotePresets();
        const engine::Prefab car{
            "Car", [](engine::GameObject& c) {
                auto* body = engine::GameObject::create("Body", &c.transform());
                body->addComponent<engine::MeshRenderer>()->mesh =
                    std::make_shared<engine::Mesh>(engine::MeshGen::box({1.8f, 1.2f, 4.3f}));
            }};
        remote = {"MPPlayer", [car](engine::GameObject& g) {
                      auto* pgo = g.addComponent<PlayerGameObject>();
                      pgo->IsPlayerSelf = false;
                      auto* mp = g.addComponent<MPPlayer>();
                      mp->playerGameObject = pgo;
                      mp->carModels = {car, car};
                  }};
        world->runFrames(1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup s;
    if (size > 8192) return 0;
    s.session->UseRigidbodySync = size > 0 && (data[0] & 1);
    auto* go = s.world->instantiate(s.remote);
    auto* mp = go->getComponent<MPPlayer>();
    const std::string ticks(reinterpret_cast<const char*>(data), size);
    // Twice, as two answers: the second batch meets a buffer and a timeline.
    mp->UpdatePlayer("7%bob|1|0|1%" + ticks);
    s.world->runFrames(3, 0.1f);
    mp->UpdatePlayer("7%bob|0|-1|1%" + ticks);
    s.world->runFrames(3, 0.1f);
    const engine::Vec3 p = mp->drawnPosition();
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(p[i]) || std::abs(p[i]) > MPPlayer::kWorldExtent * 1.01f) __builtin_trap();
    const PlayerGameObject& pgo = *mp->playerGameObject;
    if (pgo.StartHealth < 1 || pgo.Health < 0 || pgo.Health > pgo.StartHealth * 10) __builtin_trap();
    s.world->destroy(go);
    s.world->runFrames(1);
    return 0;
}
