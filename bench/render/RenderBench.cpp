/*
 * Measures how long the renderer takes to draw a block city at several quality levels, with the
 * boxes submitted in three ways: as a shared mesh, as one mesh per box, or as a single merged
 * mesh. The benchmarks share one scene, built on first use, and each refills its frame for the
 * wanted level and layout before timing starts. One untimed render comes first; the timed loop
 * then draws the same frame again and again and waits for the GPU each time. Without a GL context
 * a benchmark reports an error and times nothing.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/gl/GlApi.h"
#include "engine/gl/Renderer.h"
#include "engine/gl/Window.h"
#include "engine/render/MeshGen.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/RenderSettings.h"

using namespace engine;

namespace {

constexpr int kGrid = 50;  // 50 x 50 = 2,500 boxes
constexpr float kSpacing = 8.f;

// Frame cost of the engine's quality levels (quality:N is level N) on a 1280x720 offscreen window
// and a city-like block field: 2,500 boxes of varied height in four materials on a ground plane, 32
// street lights, sun, fog and sky, seen from above a street corner.
struct Scene {
    // Declared before the renderer so that it is destroyed after it: members go in reverse order,
    // and the renderer must go while the window's context still exists.
    gl::Window window;
    gl::Renderer renderer;
    bool ok = false;
    Mesh box = MeshGen::box({1, 1, 1});
    Mesh ground = MeshGen::plane(kGrid * kSpacing + 40, kGrid* kSpacing + 40, 8);
    std::vector<Mesh> ownBoxes;  // one mesh per box: nothing to instance
    Mesh merged;                 // every box in one mesh, one submesh per material
    std::vector<Material> materials;
    std::vector<Mat4> models;
    Material groundMaterial{"Ground"};
    RenderFrame frame;

    Scene() {
        // The last argument, 0, keeps a driver already set in the environment. This has to precede
        // window.open(), since SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        gl::WindowOptions o;
        o.width = 1280;
        o.height = 720;
        o.vsync = false;
        o.hidden = true;
        ok = window.open(o) && renderer.init();
        const Color colors[] = {
            {0.7f, 0.65f, 0.6f}, {0.5f, 0.55f, 0.65f}, {0.8f, 0.75f, 0.5f}, {0.45f, 0.4f, 0.38f}};
        for (const Color& c : colors) {
            materials.emplace_back("Building");
            materials.back().setColor(c);
            materials.back().setFloat("specular", 0.2f);
        }
        groundMaterial.setColor({0.3f, 0.3f, 0.32f});
        std::vector<MeshPart> parts;
        for (int i = 0; i < kGrid * kGrid; ++i) {
            const int x = i % kGrid, z = i / kGrid;
            // Heights run from 4 to 34 in steps of 3: x = 2, z = 1 gives 27 % 11 = 5, so 19. The
            // centre sits at half the height, which puts each base at y = 0.
            const float height = 4.f + static_cast<float>((x * 7 + z * 13) % 11) * 3.f;
            const Vec3 p{(x - kGrid / 2) * kSpacing, height * 0.5f, (z - kGrid / 2) * kSpacing};
            models.push_back(glm::scale(glm::translate(Mat4(1), p), Vec3(5.f, height, 5.f)));
            // Submesh i % 4 matches the material that fill() gives box i in the other layouts, so
            // all three draw the same colours.
            parts.push_back({&box, models.back(), static_cast<uint32_t>(i % 4), std::nullopt});
        }
        ownBoxes.assign(models.size(), box);
        for (Mesh& m : ownBoxes) m.finish();
        merged = MeshGen::merge(parts);

        frame.camera.position = {-30, 40, -120};
        frame.camera.rotation = glm::quatLookAtLH(glm::normalize(Vec3(30, -40, 160)), kUp);
        frame.camera.farPlane = 600;
        frame.sun.direction = glm::normalize(Vec3(0.4f, -1.f, 0.3f));
        frame.fog = {true, {0.7f, 0.75f, 0.8f}, 100.f, 500.f};
        auto sky = std::make_shared<Material>("Sky", ShaderKind::Sky);
        sky->setColor("top", {0.25f, 0.45f, 0.8f});
        sky->setColor("horizon", {0.7f, 0.75f, 0.8f});
        frame.skybox = sky;
        frame.shadowDistance = 80;
    }

    enum class Layout { Instanced, OwnMeshes, Merged };

    void fill(int quality, Layout layout) {
        frame.clear();
        frame.quality = QualitySettings::defaultLevels().at(static_cast<size_t>(quality)).render;
        for (int i = 0; i < 32; ++i) {
            RenderLight l;
            // Lamps stand 16 apart, and the + 4 puts them midway between box centres, which lie at
            // multiples of 8: i = 0 lands at (-60, 5, -28), i = 31 at (52, 5, 20).
            l.position = {(i % 8 - 4) * kSpacing * 2 + 4, 5, (i / 8 - 2) * kSpacing * 2 + 4};
            l.color = {1, 0.8f, 0.5f};
            l.range = 15;
            frame.lights.push_back(l);
        }
        frame.addItem(&ground, &groundMaterial, Mat4(1), false);
        if (layout == Layout::Merged) {
            const Material* all[] = {&materials[0], &materials[1], &materials[2], &materials[3]};
            frame.addItem(&merged, all, Mat4(1));
            return;
        }
        for (size_t i = 0; i < models.size(); ++i)
            frame.addItem(layout == Layout::OwnMeshes ? &ownBoxes[i] : &box, &materials[i % 4], models[i]);
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void run(benchmark::State& state, Scene::Layout layout) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL 3.3 context (offscreen SDL video)");
        return;
    }
    s.fill(static_cast<int>(state.range(0)), layout);
    const glm::ivec2 size = s.window.drawableSize();
    s.renderer.render(s.frame, size);  // uploads and shader builds stay out of the timing
    glFinish();
    for (auto _ : state) {
        s.renderer.render(s.frame, size);
        // Waits for the GPU, so an iteration covers the drawing and not just the queuing of
        // commands.
        glFinish();
    }
    const gl::RenderStats& st = s.renderer.stats();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = st.drawCalls;
    state.counters["drawn"] = st.itemsDrawn;
    state.counters["culled"] = st.itemsCulled;
    state.counters["shadowMap"] = st.shadowMapSize;
    state.SetLabel(QualitySettings::defaultLevels().at(static_cast<size_t>(state.range(0))).name);
}

void BM_Boxes2500(benchmark::State& state) {
    run(state, Scene::Layout::Instanced);
}
void BM_Boxes2500OwnMeshes(benchmark::State& state) {
    run(state, Scene::Layout::OwnMeshes);
}
void BM_Boxes2500Merged(benchmark::State& state) {
    run(state, Scene::Layout::Merged);
}

// Real time is used because the thread may spend much of a frame blocked in glFinish(), which CPU
// time can leave out.
BENCHMARK(BM_Boxes2500)->ArgName("quality")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Boxes2500OwnMeshes)->ArgName("quality")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Boxes2500Merged)->ArgName("quality")->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
