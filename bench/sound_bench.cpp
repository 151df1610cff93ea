// The cost of the emulated chip: seconds of audio made per second of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "sound/sound_device.h"

namespace {

// A sound ringing on every channel used by the game, retriggered now and
// then, so the chip works as hard as it does in play.
void keyOnAll(zax::SoundDevice& device) {
    for (int ch = 0; ch < 6; ++ch) {
        const int mod = ch % 3 + 8 * (ch / 3);
        const std::pair<int, int> regs[] = {
            {0xB0 + ch, 0x11},  {0x20 + mod, 0x02}, {0x40 + mod, 0x10}, {0x60 + mod, 0xF3},
            {0x80 + mod, 0xF3}, {0x23 + mod, 0x01}, {0x43 + mod, 0x00}, {0x63 + mod, 0xF2},
            {0x83 + mod, 0xF2}, {0xC0 + ch, 0x06},  {0xA0 + ch, 0x44},  {0xB0 + ch, 0x31}};
        for (auto [reg, value] : regs) {
            device.write(0x388, static_cast<std::uint8_t>(reg));
            device.write(0x389, static_cast<std::uint8_t>(value));
        }
    }
}

void BM_RenderAudio(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int frames = 1024;
    zax::SoundDevice device(rate);
    device.write(0x224, 0x22);
    device.write(0x225, 0xFD); // a gain on one side, as during play
    std::vector<std::int16_t> buffer(2 * frames);
    long blocks = 0;
    for (auto _ : state) {
        if (blocks++ % 64 == 0) keyOnAll(device);
        device.render(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
    }
    // Audio seconds per CPU second: how many times faster than real time.
    state.counters["audioSecondsPerCpuSecond"] =
        benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_RenderAudio)->Arg(zax::oplChipRate)->Arg(48000);

void BM_RenderSilence(benchmark::State& state) {
    const int frames = 1024;
    zax::SoundDevice device;
    std::vector<std::int16_t> buffer(2 * frames);
    for (auto _ : state) {
        device.render(buffer.data(), frames);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["audioSecondsPerCpuSecond"] = benchmark::Counter(
        double(frames) / zax::oplChipRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderSilence);

// The silence after a sound, each second of it ended by a write that wakes
// the chip: the resting chip's whole cost, its catch-up included.
void BM_RenderSilenceBetweenSounds(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const int frames = 1024;
    zax::SoundDevice device(rate);
    keyOnAll(device);
    for (int ch = 0; ch < 6; ++ch) { // key off, and let the release run out
        device.write(0x388, static_cast<std::uint8_t>(0xB0 + ch));
        device.write(0x389, 0x11);
    }
    std::vector<std::int16_t> buffer(2 * frames);
    for (int i = 0; i < 2000 && !device.resting(); ++i)
        device.render(buffer.data(), frames);
    if (!device.resting()) state.SkipWithError("the chip does not rest");
    long blocks = 0;
    for (auto _ : state) {
        device.render(buffer.data(), frames);
        if (++blocks % (rate / frames) == 0) {
            device.write(0x388, 0xA0); // the same pitch again: wakes, stays silent
            device.write(0x389, 0x44);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["audioSecondsPerCpuSecond"] =
        benchmark::Counter(double(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderSilenceBetweenSounds)->Arg(zax::oplChipRate)->Arg(48000);

} // namespace
