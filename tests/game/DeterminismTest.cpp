#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/Hash.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "scenes/Scenes.h"
#include "tests/support/Harness.h"

using namespace engine;

namespace {

// The city run with the same seed and the same keys ends with the same transforms, bit for bit: a bug
// seen once can be replayed.
std::string runCity(uint64_t seed) {
    testing_support::Harness h(WorldConfig{.seed = seed});
    scenes::registerScenes(h->sceneList());
    h->loadSceneNow("FreeMap");
    h.frames(30);
    h->input().queueKey(Key::Up, true);
    h.frames(120);
    h->input().queueKey(Key::Left, true);
    h.frames(60);
    h->input().queueKey(Key::Left, false);
    h->input().queueKey(Key::Space, true);
    h.frames(60);
    std::string bytes;
    for (const auto& o : h->objects()) {
        const Vec3 p = o->transform().position();
        const Quat q = o->transform().rotation();
        bytes.append(reinterpret_cast<const char*>(&p), sizeof p);
        bytes.append(reinterpret_cast<const char*>(&q), sizeof q);
    }
    return hash128Hex(bytes);
}

TEST(DeterminismTest, SameSeedAndKeysGiveTheSameWorld) {
    const std::string a = runCity(11);
    EXPECT_EQ(runCity(11), a);
    EXPECT_NE(runCity(12), a) << "another seed starts on another lane";
}

}  // namespace
