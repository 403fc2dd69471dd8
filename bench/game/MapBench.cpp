#include <benchmark/benchmark.h>

#include <memory>

#include "city/CityGenerator.h"
#include "city/CityLayout.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Statics.h"
#include "engine/core/World.h"
#include "engine/render/Texture.h"
#include "engine/ui/Widgets.h"
#include "game/flow/CityMapImage.h"
#include "game/flow/MiniMap.h"
#include "game/flow/PauseUI.h"
#include "scenes/Scenes.h"

// Cost of the maps: drawing the city's map picture from its layout (once per visit of the city) and
// one update of each map with every point of interest of the city scene (every 3rd frame on the HUD).
namespace {

city::CityLayout cityLayout() {
    city::CityParams params;
    params.seed = 2027;
    return city::generateCity(params);
}

void BM_RenderCityMap(benchmark::State& state) {
    const city::CityLayout layout = cityLayout();
    const float metresPerPixel = static_cast<float>(state.range(0)) / 2.f;
    for (auto _ : state) {
        const CityMapImage img = renderCityMap(layout, metresPerPixel);
        benchmark::DoNotOptimize(img.texture->version());
        state.counters["pixels"] = static_cast<double>(img.texture->width() * img.texture->height());
    }
}
BENCHMARK(BM_RenderCityMap)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_MapUpdate(benchmark::State& state) {
    engine::StaticRegistry::resetAll();
    engine::Log::setStderr(false);
    auto world = std::make_unique<engine::World>(engine::WorldConfig{.seed = 1});
    scenes::registerScenes(world->sceneList());
    world->prefs().setInt("Guide", 9);
    world->loadSceneNow("FreeMap");
    world->runFrames(5, 1.f / 60.f);
    // The big map lives in the pause menu: open it so the map starts and builds its icons.
    if (PauseUI::Instance) PauseUI::Instance->pauseCont->showInstant();
    world->runFrames(2, 1.f / 60.f);
    MiniMap* map = nullptr;
    for (MiniMap* m : world->findObjectsOfType<MiniMap>(true))
        if (m->isBigMap == (state.range(0) == 1)) map = m;
    if (!map) {
        state.SkipWithError("no map in the city scene");
        return;
    }
    const size_t icons = map->raceIconsList.size() + map->shopIconsList.size() + map->tuningIconsList.size() +
                         map->driftIconsList.size() + map->destructionIconsList.size();
    for (auto _ : state) map->UpdateMap();
    state.SetLabel(state.range(0) == 1 ? "big map" : "mini-map");
    state.counters["icons"] = static_cast<double>(icons);
}
BENCHMARK(BM_MapUpdate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
