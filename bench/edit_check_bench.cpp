// The level editor's live check: the trap check and the rating of a level,
// which the editor runs after every change in a child process forked from
// itself, and the whole way from a change to the check's result on the
// editor's side of the pipe. Targets: the check well under a second, so the
// verdict follows the mouse; the rating a few seconds at most.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "core/flow.h"
#include "level_file.h"
#include "levellib/arena.h"
#include "live_check.h"

namespace {

using namespace zax::edit;

const Level& campaignLevel(int n) {
    static Level levels[46];
    static bool loaded[46] = {};
    if (!loaded[n]) {
        static bool sprites = false;
        if (!sprites) {
            zax::resetGame();
            zax::leveltool::loadGameSprites(ZAX_EDIT_GAME_DIR);
            sprites = true;
        }
        std::string error;
        auto level = readLevel(
            std::string(ZAX_EDIT_GAME_DIR) + "/level" + std::to_string(n) + ".zxb", error);
        if (level) levels[n] = *level;
        loaded[n] = true;
    }
    return levels[n];
}

void BM_CheckLevel(benchmark::State& state) {
    const Level& level = campaignLevel(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(checkLevel(level));
}
BENCHMARK(BM_CheckLevel)->Arg(1)->Arg(20)->Arg(45)->Unit(benchmark::kMillisecond);

void BM_RateLevel(benchmark::State& state) {
    const Level& level = campaignLevel(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(rateLevel(level));
}
BENCHMARK(BM_RateLevel)->Arg(1)->Arg(45)->Unit(benchmark::kMillisecond);

// From a change (the fork) to the check's result read from the pipe.
void BM_BackgroundCheckResult(benchmark::State& state) {
    const Level& level = campaignLevel(20);
    BackgroundCheck check;
    for (auto _ : state) {
        startCheck(check, level);
        for (;;) {
            CheckNews news = pollCheck(check);
            if (news.check || news.failed) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    stopCheck(check);
}
BENCHMARK(BM_BackgroundCheckResult)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
