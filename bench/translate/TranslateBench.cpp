#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/Hash.h"
#include "tools/translate/src/GameTranslator.h"
#include "tools/translate/src/RecordTree.h"
#include "tools/translate/src/TranslateWire.h"

using namespace TavixTranslation;

// Reading the answer to one full batch: 150 texts of about 30 bytes, joined and cut again.
static void BM_ReadBatchAnswer(benchmark::State& state) {
    std::string joined;
    for (int i = 0; i < 150; ++i)
        joined += (i ? "'" : "") + std::string("Fahre zum Ziel Nummer ") + std::to_string(i);
    const std::string body =
        "[[[\"" + joined + "\",\"" + joined + "\",null,null,10]],null,\"en\",null,null,null,1,[]]";
    for (auto _ : state) {
        const Answer a = parseAnswer(body);
        benchmark::DoNotOptimize(splitBatch(a.text, GameTranslator::SPLITCHAR));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_ReadBatchAnswer);

// Writing one batch of 150 answers into a language file of `range(0)` keys (in memory): stale lines
// replaced in place (range(1) 1), or missing ones inserted in English order into an empty file (0).
static void BM_ApplyBatchToFile(benchmark::State& state) {
    const auto keys = static_cast<int>(state.range(0));
    const bool present = state.range(1) == 1;
    const auto dir =
        std::filesystem::temp_directory_path() / ("oc-translate-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream eng(dir / "ENG.txt"), de(dir / "DE.txt");
        for (int i = 0; i < keys; ++i) {
            eng << "area.key" << i << "\tDrive to the goal number " << i << "\n";
            if (present) de << "area.key" << i << "\t" << engine::hash128Hex("old") << "\tZiel " << i << "\n";
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        RecordTree tree;
        tree.load(dir);
        const auto jobs = tree.jobs({"DE"});
        state.ResumeTiming();
        for (size_t i = 0; i < 150 && i < jobs.size(); ++i)
            tree.setLine(jobs[i].file, jobs[i].key, engine::hash128Hex(jobs[i].source), "Fahre zum Ziel");
        benchmark::DoNotOptimize(tree.files());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ApplyBatchToFile)->ArgsProduct({{150, 1000, 5000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
