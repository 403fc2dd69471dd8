#include <benchmark/benchmark.h>

#include <vector>

#include "engine/audio/Mixer.h"
#include "engine/audio/Synth.h"

namespace {

using namespace engine::audio;

constexpr int kFrames = 1024;

// 32 looping voices over the game's clips, in two groups, at uneven pitches so every frame
// interpolates. One 1024-frame buffer is 21.3 ms of audio at 48 kHz: the budget per iteration.
void BM_Mix32Voices(benchmark::State& state) {
    const Synth synth;
    const ClipPtr clips[] = {synth.engineHum(), synth.tyreSqueal(), synth.siren(),
                             synth.siren(SirenKind::Wail)};
    Mixer mixer;
    const GroupId sounds = mixer.addGroup("Sounds");
    const GroupId vehicles = mixer.addGroup("Vehicles", sounds);
    mixer.exposeParameter(sounds, "SoundsVolume");
    mixer.setParameter("SoundsVolume", -3.f);
    for (int i = 0; i < 32; ++i) {
        mixer.play(clips[i % 4], {.volume = 0.3f,
                                  .pitch = 0.7f + 0.037f * float(i),
                                  .loop = true,
                                  .group = i % 2 ? vehicles : sounds,
                                  .pan = float(i % 5) * 0.5f - 1.f});
    }
    std::vector<float> out(2 * kFrames);
    for (auto _ : state) {
        mixer.mix(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    state.counters["voices"] = double(mixer.playingCount());
}
BENCHMARK(BM_Mix32Voices)->Unit(benchmark::kMicrosecond);

// Start-up cost of building every sound the game uses.
void BM_SynthesiseAllClips(benchmark::State& state) {
    for (auto _ : state) {
        const Synth synth;
        benchmark::DoNotOptimize(synth.engineHum());
        benchmark::DoNotOptimize(synth.tyreSqueal());
        benchmark::DoNotOptimize(synth.impact());
        benchmark::DoNotOptimize(synth.siren(SirenKind::TwoTone));
        benchmark::DoNotOptimize(synth.siren(SirenKind::Wail));
        benchmark::DoNotOptimize(synth.explosion());
    }
}
BENCHMARK(BM_SynthesiseAllClips)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
