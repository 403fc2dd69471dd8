#pragma once
#include <memory>

#include "engine/components/MeshRenderer.h"
#include "engine/core/GameObject.h"
#include "engine/core/Prefab.h"
#include "engine/render/MeshGen.h"
#include "game/online/MPPlayer.h"
#include "game/online/PlayerGameObject.h"

namespace testing_support {

// A car-sized box as a still model.
inline engine::Prefab boxCarModel() {
    return {"BoxCar", [](engine::GameObject& go) {
                auto* body = engine::GameObject::create("Body", &go.transform());
                body->transform().setLocalPosition({0, 0.8f, 0});
                body->addComponent<engine::MeshRenderer>()->mesh =
                    std::make_shared<engine::Mesh>(engine::MeshGen::box({1.8f, 1.2f, 4.3f}));
            }};
}

// The remote player template of the tests: the player component and `models` box cars to switch
// between.
inline engine::Prefab remotePlayerTemplate(int models = 1) {
    return {"MPPlayer", [models](engine::GameObject& go) {
                auto* pgo = go.addComponent<PlayerGameObject>();
                pgo->IsPlayerSelf = false;
                auto* mp = go.addComponent<MPPlayer>();
                mp->playerGameObject = pgo;
                for (int i = 0; i < models; ++i) mp->carModels.push_back(boxCarModel());
            }};
}

}  // namespace testing_support
